// SPDX-License-Identifier: GPL-3.0-or-later
// Files under names beyond ASCII: sounds, texts and settings, by their UTF-8
// names, whatever the system's own encoding of file names.
#include <filesystem>
#include <liborvellegames/platform/file_names.hpp>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>

#include "../support/test_support.hpp"
#include "settings.hpp"
#include "sound_bank.hpp"
#include "text_files.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;

// Latin letters that every Western code page has, and letters that none of
// them has: a name read in the wrong encoding fails either way.
struct NameCase {
  const char* name;
  std::string fileName;  // UTF-8
};

const auto names = ::testing::Values(NameCase{"Latin", "caf\u00e9 cr\u00e8me"},
                                     NameCase{"Greek", "\u03a9\u03bc\u03ad\u03b3\u03b1"},
                                     NameCase{"Japanese", "\u65e5\u672c\u8a9e"});

class NonAsciiSoundTest : public test_support::SoundDirectoryTest,
                          public ::testing::WithParamInterface<NameCase> {};

TEST_P(NonAsciiSoundTest, WavAndOggLoadIntoTheBankAndPlayAsMusic) {
  const std::string& name = GetParam().fileName;
  const fs::path directory = sounds / platform::path_from_utf8(name);
  fs::create_directories(directory);
  test_support::write_tone_wav(directory / platform::path_from_utf8(name + ".wav"), 0.1);
  fs::copy_file(test_support::shipped_sound("flip.ogg"),
                directory / platform::path_from_utf8(name + " 2.ogg"));

  const lib::SoundBank bank = detail::load_sound_bank(directory);

  EXPECT_EQ(test_support::keys_of(bank), (std::set<std::string>{name, name + " 2"}));
  EXPECT_TRUE(platform::start_music(platform::utf8_of(directory) + "/" + name + " 2.ogg", 64));
  platform::stop_music();
}

TEST_P(NonAsciiSoundTest, AMissingDirectoryIsNamedInTheError) {
  const fs::path missing = sounds / platform::path_from_utf8(GetParam().fileName);
  try {
    detail::list_sound_files(missing);
    FAIL() << "listing a missing directory succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().fileName), std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Names, NonAsciiSoundTest, names, test_support::case_name<NameCase>);

class NonAsciiFileTest : public ::testing::TestWithParam<NameCase> {
 protected:
  // Puts the settings back as they were.
  test_support::Fakes fakes;
  test_support::ScratchDirectory scratch;
  fs::path directory = scratch.path / platform::path_from_utf8(GetParam().fileName);
};

TEST_P(NonAsciiFileTest, TextIsRead) {
  fs::create_directories(directory);
  const fs::path file = directory / platform::path_from_utf8(GetParam().fileName + ".txt");
  test_support::write_file(file, "first\nsecond\n");

  EXPECT_EQ(detail::read_text_file(file), (std::vector<std::string>{"first\n", "second\n"}));
}

TEST_P(NonAsciiFileTest, SettingsAreWrittenAndReadBack) {
  const auto paths = detail::settings_paths(platform::utf8_of(directory), "Pivotrix");
  fs::create_directories(platform::path_from_utf8(paths.gamePath));
  detail::set_settings_state(paths, "Pivotrix");
  lib::local_config() = {{"game", {{"level", "5"}}}};

  lib::write_config();

  EXPECT_TRUE(fs::is_regular_file(directory / "orvelle-games" / "pivotrixconfig" / "config"));
  EXPECT_EQ(lib::read_config("game", "level"), "5");
}

INSTANTIATE_TEST_SUITE_P(Names, NonAsciiFileTest, names, test_support::case_name<NameCase>);

}  // namespace
