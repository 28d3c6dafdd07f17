// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>

#include "../support/test_support.hpp"
#include "settings.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace fs = std::filesystem;
using lib::SettingsStore;

using test_support::entries_of;

// ---- Settings paths ------------------------------------------------------------

// POSIX paths; Windows ones are tested with the Windows configuration home.
#ifndef _WIN32
struct PathsCase {
  const char* name;
  std::string title;
  std::string gamePath;
};

class SettingsPathsTest : public ::testing::TestWithParam<PathsCase> {};

TEST_P(SettingsPathsTest, PerGameDirectoryAndSharedFile) {
  const auto paths = detail::settings_paths("/home/player/.config", GetParam().title);
  EXPECT_EQ(paths.gamePath, GetParam().gamePath);
  EXPECT_EQ(paths.globalPath, "/home/player/.config/orvelle-games/config");
}

INSTANTIATE_TEST_SUITE_P(
    Titles, SettingsPathsTest,
    ::testing::Values(
        PathsCase{"OneWord", "Pivotrix", "/home/player/.config/orvelle-games/pivotrixconfig"},
        PathsCase{"WithBlank", "Some Game", "/home/player/.config/orvelle-games/some-gameconfig"}),
    test_support::case_name<PathsCase>);
#endif

// ---- INI text ------------------------------------------------------------------

struct FormatCase {
  const char* name;
  SettingsStore store;
  std::string bytes;
};

class FormatIniTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatIniTest, WritesExactBytes) {
  EXPECT_EQ(detail::format_ini(GetParam().store), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, FormatIniTest,
    ::testing::Values(FormatCase{"Empty", {}, ""},
                      FormatCase{"OneSection", {{"a", {{"k", "v"}}}}, "[a]\nk = v\n\n"},
                      FormatCase{"TwoSectionsInOrder",
                                 {{"sound", {{"volume", "80"}, {"music", "on"}}},
                                  {"game", {{"level", "3"}}}},
                                 "[game]\nlevel = 3\n\n[sound]\nmusic = on\nvolume = 80\n\n"}),
    test_support::case_name<FormatCase>);

TEST(ParseIniTest, ReadsBackWhatFormatWrote) {
  const SettingsStore store{
      {"game", {{"player name", "Ada Lovelace"}, {"formula", "a = b + c"}, {"level", "7"}}},
      {"sound", {{"music", "on"}}},
      {"empty", {}},
  };
  EXPECT_EQ(detail::parse_ini(detail::format_ini(store)), store);
}

// ---- Settings files ------------------------------------------------------------

// Settings paths inside a scratch directory, with the per-game directory made
// as start-up makes it.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path shared = scratch.path / "orvelle-games";
    detail::set_settings_state({.gamePath = (shared / "pivotrixconfig").string(),
                                .globalPath = (shared / "config").string()},
                               "Pivotrix");
    fs::create_directories(shared / "pivotrixconfig");
  }

  // Puts the settings back as they were.
  test_support::Fakes fakes;
  test_support::ScratchDirectory scratch;
};

TEST_F(SettingsFileTest, PerGameFileIsInsideThePerGameDirectory) {
  const fs::path shared = scratch.path / "orvelle-games";
  EXPECT_EQ(fs::path(lib::local_config_file()), shared / "pivotrixconfig" / "config");
  EXPECT_EQ(fs::path(lib::global_path()), shared / "config");
}

// Each case runs once on the per-game file and once on the shared one.
class SettingsFileChoiceTest : public SettingsFileTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool global() const { return GetParam(); }
  SettingsStore& store() const { return global() ? lib::global_config() : lib::local_config(); }
  fs::path file() const { return global() ? lib::global_path() : lib::local_config_file(); }
  fs::path other_file() const { return global() ? lib::local_config_file() : lib::global_path(); }
};

TEST_P(SettingsFileChoiceTest, WriteReplacesTheFileWithExactBytesAndLeavesNothingElse) {
  test_support::write_file(file(), "[old]\nstale = this longer content must disappear entirely\n");
  store() = {{"game", {{"level", "3"}, {"name", "a b"}}}};

  lib::write_config(global());

  EXPECT_EQ(test_support::read_file(file()), "[game]\nlevel = 3\nname = a b\n\n");
  // The shared file sits next to the per-game directory.
  const std::set<fs::path> expected =
      global() ? std::set<fs::path>{"config", "pivotrixconfig"} : std::set<fs::path>{"config"};
  EXPECT_EQ(entries_of(file().parent_path()), expected);
}

TEST_P(SettingsFileChoiceTest, WriteTouchesOnlyItsOwnFile) {
  lib::local_config() = {{"who", {{"store", "local"}}}};
  lib::global_config() = {{"who", {{"store", "global"}}}};

  lib::write_config(global());

  EXPECT_EQ(lib::read_config("who", "store", global()), global() ? "global" : "local");
  EXPECT_FALSE(fs::exists(other_file()));
}

TEST_P(SettingsFileChoiceTest, ReadGivesTheValueOrEmptyText) {
  EXPECT_EQ(lib::read_config("game", "level", global()), "") << "missing file";

  test_support::write_file(file(), "[game]\nlevel = 3\nname = a = b\n\n[sound]\nmusic = on\n");

  EXPECT_EQ(lib::read_config("game", "level", global()), "3");
  EXPECT_EQ(lib::read_config("game", "name", global()), "a = b");
  EXPECT_EQ(lib::read_config("sound", "music", global()), "on");
  EXPECT_EQ(lib::read_config("game", "music", global()), "") << "missing key";
  EXPECT_EQ(lib::read_config("menu", "level", global()), "") << "missing section";
}

// What is in the file's place but no regular file is an error naming the file,
// not a wait or an empty text.
TEST_P(SettingsFileChoiceTest, ReadOfWhatIsNoRegularFileThrowsNamingIt) {
  fs::create_directory(file());
  try {
    lib::read_config("game", "level", global());
    FAIL() << "reading a directory succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(file().string()), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileChoiceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Shared" : "PerGame";
                         });

// Before start-up there are no paths: the calls say so instead of touching
// "/config".
TEST(SettingsBeforeStartUpTest, WriteAndReadFailNamingTheProblem) {
  detail::set_settings_state({}, "");
  for (const bool global : {false, true}) {
    try {
      lib::write_config(global);
      ADD_FAILURE() << "write_config succeeded";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find("initialize_gui"), std::string::npos);
    }
    try {
      lib::read_config("game", "level", global);
      ADD_FAILURE() << "read_config succeeded";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find("initialize_gui"), std::string::npos);
    }
  }
}

}  // namespace
