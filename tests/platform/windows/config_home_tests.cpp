// SPDX-License-Identifier: GPL-3.0-or-later
// Settings live in the roaming application data folder.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <liborvellegames/platform/config_home.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <string>

#include "../../support/test_support.hpp"
#include "settings.hpp"

namespace {

namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;

// The shell says where the folder is; Windows tells programs the same in
// APPDATA, as UTF-16.
fs::path application_data() {
  const wchar_t* folder = _wgetenv(L"APPDATA");
  return folder != nullptr ? fs::path(folder) : fs::path();
}

TEST(ConfigurationHomeTest, IsTheRoamingApplicationDataFolder) {
  ASSERT_FALSE(application_data().empty()) << "APPDATA is not set";
  const std::string home = platform::configuration_home();
  EXPECT_EQ(platform::path_from_utf8(home), application_data());
  EXPECT_TRUE(platform::path_from_utf8(home).is_absolute());
}

TEST(ConfigurationHomeTest, SettingsPathsUseTheSystemsSeparator) {
  const auto paths = detail::settings_paths("C:\\Users\\Player\\AppData\\Roaming", "Some Game");
  EXPECT_EQ(paths.gamePath, "C:\\Users\\Player\\AppData\\Roaming\\orvelle-games\\some-gameconfig");
  EXPECT_EQ(paths.globalPath, "C:\\Users\\Player\\AppData\\Roaming\\orvelle-games\\config");
}

}  // namespace
