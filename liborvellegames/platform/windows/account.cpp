// SPDX-License-Identifier: GPL-3.0-or-later
// The account's profile folder and name.
#include <windows.h>
// After windows.h, which the shell's headers build on.
#include <knownfolders.h>
#include <lmcons.h>
#include <shlobj.h>

#include <liborvellegames/platform/account_home.hpp>
#include <memory>

#include "wide_text.hpp"

namespace liborvellegames::platform {

std::optional<std::string> account_home() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder);
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> freer(folder, &CoTaskMemFree);
  if (FAILED(result) || folder == nullptr) {
    return std::nullopt;
  }
  return utf8_of_wide(folder);
}

std::string account_name() {
  wchar_t name[UNLEN + 1];
  DWORD length = UNLEN + 1;
  if (GetUserNameW(name, &length) == 0 || length <= 1) {
    return "unknown";
  }
  return utf8_of_wide({name, length - 1});
}

}  // namespace liborvellegames::platform
