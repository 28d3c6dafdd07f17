// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8, the library's text, to and from UTF-16, Windows' own.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace liborvellegames::platform {

// Text that is not valid UTF-8 (or UTF-16) throws std::system_error.
inline std::wstring wide_of(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (length == 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), wide.data(), length) == 0) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "not UTF-8 text");
  }
  return wide;
}

inline std::string utf8_of_wide(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int length =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                          nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  if (length == 0 ||
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                          text.data(), length, nullptr, nullptr) == 0) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "not UTF-16 text");
  }
  return text;
}

}  // namespace liborvellegames::platform
