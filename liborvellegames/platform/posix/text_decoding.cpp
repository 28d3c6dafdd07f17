// SPDX-License-Identifier: GPL-3.0-or-later
// iconv and the locale's codeset.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <liborvellegames/platform/text_decoding.hpp>
#include <memory>
#include <system_error>
#include <type_traits>

namespace liborvellegames::platform {

std::string default_text_encoding() {
  const locale_t environment = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (environment == nullptr) {
    return "UTF-8";
  }
  const std::string codeset = nl_langinfo_l(CODESET, environment);
  freelocale(environment);
  return codeset == "ANSI_X3.4-1968" ? "UTF-8" : codeset;
}

std::string text_encoding_of(std::string_view /*bytes*/) { return default_text_encoding(); }

DecodedText decode_to_utf8(std::string bytes, const std::string& encoding,
                           const std::string& source) {
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot decode " + source + " from " + encoding);
  }
  const std::unique_ptr<std::remove_pointer_t<iconv_t>, decltype(&iconv_close)> closer(
      converter, &iconv_close);
  char* in = bytes.data();
  std::size_t inLeft = bytes.size();
  std::string text(bytes.size(), '\0');
  std::size_t used = 0;
  while (inLeft > 0) {
    char* out = text.data() + used;
    std::size_t outLeft = text.size() - used;
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    used = text.size() - outLeft;
    if (result == static_cast<std::size_t>(-1)) {
      if (errno != E2BIG) {
        break;
      }
      text.resize(2 * text.size());
    }
  }
  text.resize(used);
  return {.text = std::move(text), .bytesDecoded = static_cast<std::size_t>(in - bytes.data())};
}

}  // namespace liborvellegames::platform
