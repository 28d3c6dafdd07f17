// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' own converters and its ANSI code page, with UTF-8 first.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <liborvellegames/platform/text_decoding.hpp>
#include <optional>
#include <system_error>

#include "wide_text.hpp"

namespace liborvellegames::platform {
namespace {

constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// UTF-16 has no code page the converters take; it is read here.
enum class Utf16 { none, little_endian, big_endian, by_mark };

struct Encoding {
  UINT codePage = 0;
  Utf16 utf16 = Utf16::none;
};

std::string upper_case(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

std::optional<UINT> number_after(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) {
    return std::nullopt;
  }
  UINT number = 0;
  for (const char digit : name.substr(prefix.size())) {
    if (digit < '0' || digit > '9' || number > 100000) {
      return std::nullopt;
    }
    number = number * 10 + static_cast<UINT>(digit - '0');
  }
  return number;
}

// The names iconv and the locales use for what Windows has code pages for.
std::optional<Encoding> encoding_named(const std::string& encoding) {
  const std::string name = upper_case(encoding);
  if (name == "UTF-8" || name == "UTF8") {
    return Encoding{.codePage = CP_UTF8};
  }
  if (name == "UTF-16LE") {
    return Encoding{.utf16 = Utf16::little_endian};
  }
  if (name == "UTF-16BE") {
    return Encoding{.utf16 = Utf16::big_endian};
  }
  if (name == "UTF-16") {
    return Encoding{.utf16 = Utf16::by_mark};
  }
  if (name == "US-ASCII" || name == "ASCII" || name == "ANSI_X3.4-1968") {
    return Encoding{.codePage = 20127};
  }
  if (name == "LATIN1") {
    return Encoding{.codePage = 28591};
  }
  if (const auto iso = number_after(name, "ISO-8859-"); iso && *iso >= 1 && *iso <= 16) {
    return Encoding{.codePage = 28590 + *iso};
  }
  for (const std::string_view prefix : {"CP", "WINDOWS-", "IBM"}) {
    if (const auto number = number_after(name, prefix); number && IsValidCodePage(*number)) {
      return Encoding{.codePage = *number};
    }
  }
  return std::nullopt;
}

// UTF-16 as the system's wide text: the byte-order mark read and dropped.
std::wstring wide_from_utf16(std::string_view bytes, Utf16 order, std::size_t& skipped) {
  skipped = 0;
  if (order == Utf16::by_mark) {
    // Without a mark, big-endian, as the Unicode standard says.
    order = bytes.starts_with("\xFF\xFE") ? Utf16::little_endian : Utf16::big_endian;
    skipped = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ? 2 : 0;
  }
  std::wstring wide;
  for (std::size_t at = skipped; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    wide.push_back(static_cast<wchar_t>(order == Utf16::little_endian ? first | second << 8
                                                                      : first << 8 | second));
  }
  return wide;
}

// How many bytes the character at the start of `bytes` takes in `codePage`.
std::size_t character_bytes(std::string_view bytes, UINT codePage) {
  const auto lead = static_cast<unsigned char>(bytes.front());
  std::size_t length = 1;
  if (codePage == CP_UTF8) {
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  } else if (IsDBCSLeadByteEx(codePage, lead) != 0) {
    length = 2;
  }
  return std::min(length, bytes.size());
}

bool decodes(std::string_view bytes, UINT codePage) {
  return bytes.empty() || MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0) != 0;
}

// How far `bytes` decode in `codePage`, a character at a time: only when the
// whole does not.
std::size_t decodable_prefix(std::string_view bytes, UINT codePage) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = character_bytes(bytes.substr(at), codePage);
    if (!decodes(bytes.substr(at, length), codePage)) {
      break;
    }
    at += length;
  }
  return at;
}

std::wstring wide_from(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) {
    return {};
  }
  const int length =
      MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                      length);
  return wide;
}

// Where UTF-16 stops being whole: at an unpaired surrogate or an odd byte.
std::size_t whole_utf16_units(std::wstring_view wide) {
  for (std::size_t at = 0; at < wide.size(); ++at) {
    const wchar_t unit = wide[at];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (at + 1 == wide.size() || wide[at + 1] < 0xDC00 || wide[at + 1] > 0xDFFF) {
        return at;
      }
      ++at;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return at;
    }
  }
  return wide.size();
}

}  // namespace

std::string default_text_encoding() {
  const UINT codePage = GetACP();
  return codePage == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(codePage);
}

std::string text_encoding_of(std::string_view bytes) {
  if (bytes.starts_with(utf8_byte_order_mark) || decodes(bytes, CP_UTF8)) {
    return "UTF-8";
  }
  return default_text_encoding();
}

DecodedText decode_to_utf8(std::string bytes, const std::string& encoding,
                           const std::string& source) {
  const auto named = encoding_named(encoding);
  if (!named) {
    throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category(),
                            "cannot decode " + source + " from " + encoding);
  }
  const std::string_view all(bytes);
  if (named->utf16 != Utf16::none) {
    std::size_t skipped = 0;
    const std::wstring wide = wide_from_utf16(all, named->utf16, skipped);
    const std::size_t whole = whole_utf16_units(wide);
    return {.text = utf8_of_wide(std::wstring_view(wide).substr(0, whole)),
            .bytesDecoded = skipped + 2 * whole};
  }
  const std::size_t skipped = named->codePage == CP_UTF8 && all.starts_with(utf8_byte_order_mark)
                                  ? utf8_byte_order_mark.size()
                                  : 0;
  std::string_view text = all.substr(skipped);
  if (!decodes(text, named->codePage)) {
    text = text.substr(0, decodable_prefix(text, named->codePage));
  }
  const std::size_t decoded = skipped + text.size();
  if (named->codePage == CP_UTF8) {
    return {.text = std::string(text), .bytesDecoded = decoded};
  }
  return {.text = utf8_of_wide(wide_from(text, named->codePage)), .bytesDecoded = decoded};
}

}  // namespace liborvellegames::platform
