// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the game by the end-to-end tests (LD_PRELOAD) to make chosen shared
// libraries look absent for one run, without any privilege: dlopen of a library whose
// file name is listed in PIVOTRIX_REFUSE_DLOPEN (colon-separated, e.g.
// "libspeechd.so.2:libespeak-ng.so.1") returns NULL; every other call goes to the real dlopen.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using DlopenFunction = void* (*)(const char*, int);

std::string_view base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool refused(const char* file) {
  const char* list = std::getenv("PIVOTRIX_REFUSE_DLOPEN");
  if (file == nullptr || list == nullptr) {
    return false;
  }
  const std::string_view wanted = base_name(file);
  std::string_view rest = list;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (base_name(rest.substr(0, colon)) == wanted) {
      return true;
    }
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return false;
}

DlopenFunction real_dlopen() {
  static const auto real = reinterpret_cast<DlopenFunction>(dlsym(RTLD_NEXT, "dlopen"));
  return real;
}

}  // namespace

extern "C" void* dlopen(const char* file, int mode) {
  if (refused(file)) {
    // Let the real loader fail on a name no directory holds, so that dlerror() reports
    // the refusal the way it reports any missing library, with the usual per-thread state.
    const std::string absent = std::string(base_name(file)) + ": refused by PIVOTRIX_REFUSE_DLOPEN";
    if (void* handle = real_dlopen()(absent.c_str(), mode)) {
      dlclose(handle);
    }
    return nullptr;
  }
  return real_dlopen()(file, mode);
}
