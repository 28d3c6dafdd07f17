// SPDX-License-Identifier: GPL-3.0-or-later
// COM, which JAWS's automation object and the system voice are reached
// through.
#pragma once

#include <objbase.h>

#include <cstdio>
#include <memory>
#include <string>

namespace liborvellegames::platform {

// Initialises COM on the calling thread, the main one, once for the
// program's life (the voices live as long as the program does); false when
// COM cannot be had. COM set up already on this thread by someone else, in
// the other threading model, serves as well.
inline bool initialize_com() {
  static const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

// A COM failure as its code, the form its documentation lists it in.
inline std::string hresult_text(HRESULT result) {
  char text[sizeof "error 0x12345678"];
  std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// A COM object, released when the last copy goes.
template <typename Interface>
std::shared_ptr<Interface> owned(Interface* object) {
  return {object, [](Interface* held) { held->Release(); }};
}

}  // namespace liborvellegames::platform
