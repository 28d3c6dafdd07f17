// SPDX-License-Identifier: GPL-3.0-or-later
// Small text helpers shared by the library's areas.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace liborvellegames::detail {

// `text` with ASCII letters in lower case; other bytes are kept, so UTF-8
// passes through unchanged.
inline std::string lower_case(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return result;
}

}  // namespace liborvellegames::detail
