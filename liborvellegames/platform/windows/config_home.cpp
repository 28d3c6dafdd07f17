// SPDX-License-Identifier: GPL-3.0-or-later
// The roaming application data folder, which follows the user between
// machines.
#include <windows.h>
// After windows.h, which the shell's headers build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <liborvellegames/platform/config_home.hpp>
#include <memory>
#include <stdexcept>

#include "wide_text.hpp"

namespace liborvellegames::platform {

std::string configuration_home() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> freer(folder, &CoTaskMemFree);
  if (FAILED(result) || folder == nullptr) {
    throw std::runtime_error("no configuration home: the system gives no application data folder");
  }
  return utf8_of_wide(folder);
}

}  // namespace liborvellegames::platform
