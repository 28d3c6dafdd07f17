// SPDX-License-Identifier: GPL-3.0-or-later
// Text in the system's encodings, decoded to UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace liborvellegames::platform {

// The codeset of the environment's locale, read without switching the
// program's own. The plain C locale stands for UTF-8, as in current runtimes;
// so does a locale the environment names but the system lacks, since programs
// then run in the C locale.
std::string default_text_encoding();

struct DecodedText {
  std::string text;
  std::size_t bytesDecoded = 0;  // all of them, unless one cannot be decoded
};

// `bytes` decoded from `encoding` to UTF-8 as far as they go (the system's
// converter takes its input as writable, hence the copy). Throws
// std::system_error, naming `source`, when the system cannot decode that
// encoding.
DecodedText decode_to_utf8(std::string bytes, const std::string& encoding,
                           const std::string& source);

}  // namespace liborvellegames::platform
