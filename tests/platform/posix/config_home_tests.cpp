// SPDX-License-Identifier: GPL-3.0-or-later
#include <liborvellegames/platform/config_home.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "../../support/test_support.hpp"
#include "config_home.hpp"

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;

struct ConfigHomeCase {
  const char* name;
  const char* xdgConfigHome;
  const char* home;
  std::optional<std::string> accountHome;
  std::optional<std::string> expected;  // nothing: no configuration home at all
};

class ConfigHomeTest : public ::testing::TestWithParam<ConfigHomeCase> {};

TEST_P(ConfigHomeTest, TakesTheFirstAbsoluteChoice) {
  const auto accountHome = [] { return GetParam().accountHome; };
  if (GetParam().expected) {
    EXPECT_EQ(platform::xdg_config_home(GetParam().xdgConfigHome, GetParam().home, accountHome),
              *GetParam().expected);
  } else {
    EXPECT_THROW(platform::xdg_config_home(GetParam().xdgConfigHome, GetParam().home, accountHome),
                 std::runtime_error);
  }
}

const std::optional<std::string> account = "/var/lib/player";

INSTANTIATE_TEST_SUITE_P(
    Values, ConfigHomeTest,
    ::testing::Values(
        ConfigHomeCase{"Absolute", "/srv/cfg", "/home/player", account, "/srv/cfg"},
        ConfigHomeCase{"Unset", nullptr, "/home/player", account, "/home/player/.config"},
        ConfigHomeCase{"Empty", "", "/home/player", account, "/home/player/.config"},
        ConfigHomeCase{"Relative", "rel/cfg", "/home/player", account, "/home/player/.config"},
        ConfigHomeCase{"NoHome", nullptr, nullptr, account, "/var/lib/player/.config"},
        ConfigHomeCase{"EmptyHome", "", "", account, "/var/lib/player/.config"},
        ConfigHomeCase{"RelativeHome", nullptr, "player", account, "/var/lib/player/.config"},
        ConfigHomeCase{"XdgWithoutHome", "/srv/cfg", nullptr, std::nullopt, "/srv/cfg"},
        ConfigHomeCase{"NoAccount", nullptr, nullptr, std::nullopt, std::nullopt},
        ConfigHomeCase{"AccountHomeEmpty", nullptr, nullptr, "", std::nullopt},
        ConfigHomeCase{"AccountHomeRelative", "x", "y", "z", std::nullopt}),
    test_support::case_name<ConfigHomeCase>);

TEST(ConfigHomeTest, AccountIsAskedOnlyWithoutAnAbsoluteHome) {
  int asked = 0;
  const auto accountHome = [&asked] {
    ++asked;
    return account;
  };
  platform::xdg_config_home(nullptr, "/home/player", accountHome);
  EXPECT_EQ(asked, 0);
  platform::xdg_config_home(nullptr, nullptr, accountHome);
  EXPECT_EQ(asked, 1);
}

// The values come from the environment.
TEST(ConfigurationHomeTest, ReadsTheEnvironment) {
  const test_support::EnvironmentVariable home{"HOME", "/home/player"};
  {
    const test_support::EnvironmentVariable xdg{"XDG_CONFIG_HOME", "/srv/cfg"};
    EXPECT_EQ(platform::configuration_home(), "/srv/cfg");
  }
  const test_support::EnvironmentVariable xdg{"XDG_CONFIG_HOME", std::nullopt};
  EXPECT_EQ(platform::configuration_home(), "/home/player/.config");
}

}  // namespace
