// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_files.hpp"

#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <liborvellegames/platform/text_decoding.hpp>
#include <optional>
#include <stdexcept>

namespace liborvellegames::detail {
namespace {

namespace fs = std::filesystem;

// Far beyond any text a game ships; the bound keeps a huge file from eating
// the memory.
constexpr std::size_t max_text_bytes = 16 * 1024 * 1024;

// UTF-16 says so by its byte-order mark or, without one, by the zero bytes
// that most characters' other halves are: such a file would otherwise pass
// for UTF-8 with a NUL in every character. Nothing for other files.
std::optional<std::string> utf16_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return "UTF-16";
  }
  if (bytes.empty() || bytes.size() % 2 != 0) {
    return std::nullopt;
  }
  std::size_t evenZeros = 0;
  std::size_t oddZeros = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    evenZeros += bytes[i] == '\0' ? 1 : 0;
    oddZeros += bytes[i + 1] == '\0' ? 1 : 0;
  }
  const std::size_t halfTheCharacters = bytes.size() / 4;
  if (oddZeros > evenZeros && oddZeros >= halfTheCharacters) {
    return "UTF-16LE";
  }
  if (evenZeros > oddZeros && evenZeros >= halfTheCharacters) {
    return "UTF-16BE";
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.push_back(std::string(text.substr(start, end - start)) + '\n');
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

std::string to_utf8(std::string bytes, const std::string& encoding, const std::string& source) {
  const std::size_t size = bytes.size();
  auto decoded = platform::decode_to_utf8(std::move(bytes), encoding, source);
  if (decoded.bytesDecoded != size) {
    throw std::runtime_error(source + " is not " + encoding + " text: byte " +
                             std::to_string(decoded.bytesDecoded) + " cannot be decoded");
  }
  return std::move(decoded.text);
}

std::vector<std::string> read_text_file(const fs::path& path) {
  std::string bytes = platform::read_regular_file(path, max_text_bytes, "the text file");
  const std::string encoding = utf16_encoding(bytes).value_or(platform::text_encoding_of(bytes));
  return split_lines(to_utf8(std::move(bytes), encoding, platform::utf8_of(path)));
}

}  // namespace liborvellegames::detail
