// SPDX-License-Identifier: GPL-3.0-or-later
// Functions of a library loaded at run time, so that the game runs where
// the library is missing.
#pragma once

#include <dlfcn.h>

#include <string>

namespace liborvellegames::platform {

// Points `function` at the library's function `name`: false when it has none.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Why the last dlopen failed, as the loader says it.
inline std::string load_failure() {
  const char* why = dlerror();
  return why != nullptr ? why : "cannot be loaded";
}

}  // namespace liborvellegames::platform
