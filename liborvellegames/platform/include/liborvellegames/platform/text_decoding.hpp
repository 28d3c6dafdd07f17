// SPDX-License-Identifier: GPL-3.0-or-later
// Text in the system's encodings, decoded to UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace liborvellegames::platform {

// The system's default encoding for text. On POSIX systems, the codeset of
// the environment's locale, read without switching the program's own: the
// plain C locale stands for UTF-8, as in current runtimes; so does a locale
// the environment names but the system lacks, since programs then run in the
// C locale. On Windows, the ANSI code page, as "CP" and its number ("CP1252"),
// or "UTF-8" where that is the code page.
std::string default_text_encoding();

// The encoding a text file with no byte-order mark of UTF-16 is read in. On
// POSIX systems, the default encoding whatever the bytes. On Windows, UTF-8
// when the bytes begin with its byte-order mark or are UTF-8 throughout
// (ASCII among them), else the default encoding.
std::string text_encoding_of(std::string_view bytes);

struct DecodedText {
  std::string text;
  std::size_t bytesDecoded = 0;  // all of them, unless one cannot be decoded
};

// `bytes` decoded from `encoding` to UTF-8 as far as they go (the system's
// converter takes its input as writable, hence the copy). On Windows, a
// UTF-8 byte-order mark is dropped. Throws
// std::system_error, naming `source`, when the system cannot decode that
// encoding.
DecodedText decode_to_utf8(std::string bytes, const std::string& encoding,
                           const std::string& source);

}  // namespace liborvellegames::platform
