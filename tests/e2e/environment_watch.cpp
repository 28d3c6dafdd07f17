// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the game by the end-to-end tests (LD_PRELOAD) to record every change of
// the environment: setenv, unsetenv, putenv and clearenv each append one line to the file
// named by PIVOTRIX_ENVIRONMENT_LOG, "<call> <variable> threads=<n>", n being how many
// threads the process had at that moment (glibc's environment is not safe to change while
// another thread may read it). Every call then goes on to the real function.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int thread_count() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) {
    return -1;
  }
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    count += entry->d_name[0] != '.';
  }
  closedir(tasks);
  return count;
}

void record(const char* call, const char* variable) {
  const char* log = std::getenv("PIVOTRIX_ENVIRONMENT_LOG");
  if (log == nullptr) {
    return;
  }
  const int file = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (file < 0) {
    return;
  }
  char line[512];
  const int length =
      std::snprintf(line, sizeof line, "%s %.*s threads=%d\n", call,
                    static_cast<int>(std::strcspn(variable, "=")), variable, thread_count());
  if (length > 0 && write(file, line, static_cast<std::size_t>(length)) < 0) {
    // Nothing to do: the record is lost, the call goes on.
  }
  close(file);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
  record("setenv", name);
  static const auto real = next<int (*)(const char*, const char*, int)>("setenv");
  return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) {
  record("unsetenv", name);
  static const auto real = next<int (*)(const char*)>("unsetenv");
  return real(name);
}

extern "C" int putenv(char* assignment) {
  record("putenv", assignment);
  static const auto real = next<int (*)(char*)>("putenv");
  return real(assignment);
}

extern "C" int clearenv() {
  record("clearenv", "");
  static const auto real = next<int (*)()>("clearenv");
  return real();
}
