// SPDX-License-Identifier: GPL-3.0-or-later
// The password database.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <liborvellegames/platform/account_home.hpp>
#include <vector>

namespace liborvellegames::platform {
namespace {

// The account's entry, copied out of the database; nothing when it has none.
template <typename Field>
std::optional<std::string> account_field(uid_t user, Field field) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  while ((error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(2 * buffer.size());
  }
  if (error != 0 || found == nullptr || entry.*field == nullptr) {
    return std::nullopt;
  }
  return std::string(entry.*field);
}

}  // namespace

std::optional<std::string> account_home() { return account_field(::geteuid(), &passwd::pw_dir); }

std::string account_name() {
  return account_field(::getuid(), &passwd::pw_name).value_or("unknown");
}

}  // namespace liborvellegames::platform
