// SPDX-License-Identifier: GPL-3.0-or-later
// The text decoder and the line splitter, on any bytes in a few encodings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text_files.hpp"

namespace {

namespace detail = liborvellegames::detail;

// Encodings that grow, shrink or keep state when turned into UTF-8.
constexpr const char* encodings[] = {"UTF-8",     "ISO-8859-1", "UTF-16",     "UTF-32",
                                     "SHIFT_JIS", "GB18030",    "ISO-2022-JP"};

// The text with every line end as one LF: what the lines must join back to.
std::string with_lf_ends(std::string_view text) {
  std::string joined;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      joined += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else {
      joined += text[i];
    }
  }
  return joined;
}

void check_lines(std::string_view text) {
  const auto lines = detail::split_lines(text);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool last = i + 1 == lines.size();
    // Only the last line may lack its LF; no line holds another line end.
    if (line.empty() || (!last && line.back() != '\n') ||
        line.find_first_of("\r\n") < line.size() - 1) {
      std::abort();
    }
    joined += line;
  }
  if (joined != with_lf_ends(text)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const char* encoding = encodings[data[0] % std::size(encodings)];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_lines(bytes);
  try {
    check_lines(detail::to_utf8(bytes, encoding, "input"));
  } catch (const std::runtime_error&) {
    // Bytes that are not text in the encoding are refused: that is fine.
  }
  return 0;
}
