// SPDX-License-Identifier: GPL-3.0-or-later
// The game's text files: read in the system's default encoding and split
// into lines that keep their line ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace liborvellegames::detail {

// Splits at LF, CRLF or a lone CR; every line keeps one line feed, except a
// last line that had none.
std::vector<std::string> split_lines(std::string_view text);

// `bytes` converted from `encoding` to UTF-8 (the system's converter takes its
// input as writable, hence the copy). Throws std::runtime_error, naming
// `source`, when they are not text in that encoding.
std::string to_utf8(std::string bytes, const std::string& encoding, const std::string& source);

// The lines of a text file in the system's default encoding, converted to
// UTF-8. Throws std::runtime_error when the file cannot be read or decoded,
// is not a regular file (after links), or is larger than 16 MiB.
std::vector<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace liborvellegames::detail
