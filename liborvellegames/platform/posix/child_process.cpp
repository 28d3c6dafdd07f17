// SPDX-License-Identifier: GPL-3.0-or-later
#include "child_process.hpp"

#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <memory>

namespace liborvellegames::platform {
namespace {

// Where the system cannot close them all at the spawn, the game's own
// descriptors are opened close-on-exec.
bool close_beyond_standard_three([[maybe_unused]] posix_spawn_file_actions_t& actions) {
#if defined(__GLIBC__) || defined(__FreeBSD__)
  return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
#else
  return true;
#endif
}

}  // namespace

pid_t start_child(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attributes) != 0) {
    return -1;
  }
  const std::unique_ptr<posix_spawnattr_t, int (*)(posix_spawnattr_t*)> attributesOwned(
      &attributes, posix_spawnattr_destroy);
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return -1;
  }
  const std::unique_ptr<posix_spawn_file_actions_t, int (*)(posix_spawn_file_actions_t*)>
      actionsOwned(&actions, posix_spawn_file_actions_destroy);
  sigset_t every;
  sigfillset(&every);
  sigdelset(&every, SIGKILL);
  sigdelset(&every, SIGSTOP);
  sigset_t none;
  sigemptyset(&none);
  pid_t child = -1;
  if (posix_spawnattr_setsigdefault(&attributes, &every) != 0 ||
      posix_spawnattr_setsigmask(&attributes, &none) != 0 ||
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) != 0 ||
      !close_beyond_standard_three(actions) ||
      posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
    return -1;
  }
  return child;
}

}  // namespace liborvellegames::platform
