// SPDX-License-Identifier: GPL-3.0-or-later
// Functions of a library loaded at run time, so that the game runs where
// the library is missing.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "wide_text.hpp"

namespace liborvellegames::platform {

// Points `function` at the library's function `name`: false when it has none.
template <typename Function>
bool resolve(HMODULE library, const char* name, Function& function) {
  // Through the one function type that every other one converts from quietly.
  function =
      reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
  return function != nullptr;
}

// The system's message for the error code `code`, or its number when the
// system has none.
inline std::string system_message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : utf8_of_wide(message);
}

// Why the last LoadLibrary failed, as the system says it.
inline std::string load_failure() { return system_message(GetLastError()); }

// The folder of the running program, from the program's own file name: a
// library looked for there is the one shipped beside it, whatever the
// working directory or the search path.
inline std::filesystem::path program_folder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) {
      return {};
    }
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name).parent_path();
    }
    // Cut short: the name is longer than the buffer.
    name.resize(name.size() * 2);
  }
}

}  // namespace liborvellegames::platform
