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

// What a person or another program wrote: every setting comes through.
struct HandWrittenCase {
  const char* name;
  std::string text;
  SettingsStore store;
};

class HandWrittenIniTest : public ::testing::TestWithParam<HandWrittenCase> {};

TEST_P(HandWrittenIniTest, LoadsWithoutLoss) {
  EXPECT_EQ(detail::parse_ini(GetParam().text), GetParam().store);
}

INSTANTIATE_TEST_SUITE_P(
    Oddities, HandWrittenIniTest,
    ::testing::Values(
        HandWrittenCase{"CommentsAndBlankLines",
                        "; made by hand\n\n# another\n[game]\n\n;level = 9\nlevel = 3\n\n",
                        {{"game", {{"level", "3"}}}}},
        HandWrittenCase{"BlanksAroundEquals",
                        "[game]\nlevel=3\nname\t =  Ada Lovelace \t\n",
                        {{"game", {{"level", "3"}, {"name", "Ada Lovelace"}}}}},
        HandWrittenCase{"NoFinalLineEnd", "[game]\nlevel = 3", {{"game", {{"level", "3"}}}}},
        HandWrittenCase{
            "ByteOrderMark", "\xEF\xBB\xBF[game]\nlevel = 3\n", {{"game", {{"level", "3"}}}}},
        HandWrittenCase{"WindowsAndOldMacLineEnds",
                        "[game]\r\nlevel = 3\r\n[b]\rk = v\r",
                        {{"game", {{"level", "3"}}}, {"b", {{"k", "v"}}}}},
        HandWrittenCase{"CommentAfterSectionAndBlanksInside",
                        "[ game ] ; mine\nlevel = 3\n",
                        {{"game", {{"level", "3"}}}}},
        HandWrittenCase{"KeysBeforeAnySectionAndKeyWithoutValue",
                        "top = 1\nflag\n[game]\n",
                        {{"", {{"top", "1"}, {"flag", ""}}}, {"game", {}}}},
        HandWrittenCase{
            "UnclosedSectionIsPassedOver", "[game\nlevel = 3\n", {{"", {{"level", "3"}}}}}),
    test_support::case_name<HandWrittenCase>);

// What the form cannot hold is refused whole: nothing comes back changed.
struct UnholdableCase {
  const char* name;
  std::string section;
  std::string key;
  std::string value;
};

class UnholdableTest : public ::testing::TestWithParam<UnholdableCase> {};

TEST_P(UnholdableTest, IsRefusedAndNothingIsSet) {
  const auto& [name, section, key, value] = GetParam();
  EXPECT_THROW(detail::format_ini({{"fine", {{"k", "v"}}}, {section, {{key, value}}}}),
               std::invalid_argument);
  const test_support::Fakes fakes;
  lib::local_config() = {{"fine", {{"k", "v"}}}};
  EXPECT_THROW(lib::set_setting(section, key, value), std::invalid_argument);
  EXPECT_EQ(lib::local_config(), (SettingsStore{{"fine", {{"k", "v"}}}}));
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, UnholdableTest,
    ::testing::Values(UnholdableCase{"LineFeedInValue", "game", "name", "Ada\n[evil]\nx = 1"},
                      UnholdableCase{"CarriageReturnInValue", "game", "name", "Ada\rx"},
                      UnholdableCase{"EqualsInKey", "game", "k=ey", "v"},
                      UnholdableCase{"LineFeedInKey", "game", "k\ney", "v"},
                      UnholdableCase{"BracketInSection", "ga]me", "k", "v"},
                      UnholdableCase{"LineFeedInSection", "ga\nme", "k", "v"},
                      UnholdableCase{"KeyLikeASection", "game", "[k]", "v"},
                      UnholdableCase{"KeyLikeAComment", "game", ";k", "v"},
                      UnholdableCase{"BlankEndingAValue", "game", "k", "v "},
                      UnholdableCase{"TabStartingAKey", "game", "\tk", "v"},
                      UnholdableCase{"BlankAroundSection", " game", "k", "v"}),
    test_support::case_name<UnholdableCase>);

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
  SettingsStore& store_other() const {
    return global() ? lib::local_config() : lib::global_config();
  }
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

// A store holding what the form cannot is not written at all: the old file
// stays whole.
TEST_P(SettingsFileChoiceTest, WriteOfAnUnholdableStoreLeavesTheFile) {
  test_support::write_file(file(), "[game]\nname = Ada\n");
  store() = {{"game", {{"name", "Ada\n[evil]\nx = 1"}}}};

  EXPECT_THROW(lib::write_config(global()), std::invalid_argument);

  EXPECT_EQ(test_support::read_file(file()), "[game]\nname = Ada\n");
}

TEST_P(SettingsFileChoiceTest, LoadingFillsTheStoreAndASettingIsChangedByName) {
  test_support::write_file(file(), "[game]\nlevel = 3\nname = Ada\n[other]\nx = 1\n");

  EXPECT_TRUE(detail::load_settings_stores().empty());
  EXPECT_EQ(lib::get_setting("game", "level", global()), "3");
  EXPECT_EQ(lib::get_setting("game", "missing", global()), std::nullopt);
  EXPECT_EQ(lib::get_setting("missing", "level", global()), std::nullopt);
  lib::set_setting("game", "level", "4", global());
  lib::write_config(global());

  EXPECT_EQ(test_support::read_file(file()), "[game]\nlevel = 4\nname = Ada\n\n[other]\nx = 1\n\n");
  EXPECT_TRUE(store_other().empty());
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
