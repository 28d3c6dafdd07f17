// SPDX-License-Identifier: GPL-3.0-or-later
// The sound bank: which files are sounds, and loading them in parallel as if
// one after the other, on the real SDL_mixer of the dummy audio driver.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../support/test_support.hpp"
#include "sound_bank.hpp"

namespace {

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;
using lib::SoundBank;
using test_support::PrintTo;
using test_support::samples_of;
using test_support::SoundDirectoryTest;

// ---- Sound names ---------------------------------------------------------------

struct SoundKeyCase {
  const char* name;
  std::string fileName;
  std::optional<std::string> key;
};

class SoundKeyTest : public ::testing::TestWithParam<SoundKeyCase> {};

TEST_P(SoundKeyTest, KeyIsTheNameUpToTheFirstDot) {
  EXPECT_EQ(detail::sound_key(GetParam().fileName), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    FileNames, SoundKeyTest,
    ::testing::Values(SoundKeyCase{"Ogg", "flip.ogg", "flip"},
                      SoundKeyCase{"UpperOgg", "flip.OGG", "flip"},
                      SoundKeyCase{"MixedOgg", "x.Ogg", "x"},
                      SoundKeyCase{"UpperWavKeepsCase", "Game-Intro.WAV", "Game-Intro"},
                      SoundKeyCase{"Wav", "win.wav", "win"},
                      SoundKeyCase{"SecondPieceIsNotAnExtension", "a.b.ogg", std::nullopt},
                      SoundKeyCase{"MorePiecesAfterTheExtension", "x.ogg.bak", "x"},
                      SoundKeyCase{"NothingBeforeTheDot", ".ogg", ""},
                      SoundKeyCase{"NoDot", "readme", std::nullopt},
                      SoundKeyCase{"OtherFormat", "x.mp3", std::nullopt},
                      SoundKeyCase{"EmptyExtension", "noext.", std::nullopt}),
    test_support::case_name<SoundKeyCase>);

// The sound browser's names keep what follows the extension, where the
// bank's keys end at the first dot: each row's name says whether they agree.
struct BrowserNameCase {
  const char* name;
  std::string fileName;
  std::string key;
  std::string spoken;
};

class BrowserNameTest : public ::testing::TestWithParam<BrowserNameCase> {};

TEST_P(BrowserNameTest, IsTheFileNameWithoutItsExtension) {
  EXPECT_EQ(detail::sound_key(GetParam().fileName), GetParam().key);
  EXPECT_EQ(detail::browser_sound_name(GetParam().fileName), GetParam().spoken);
}

INSTANTIATE_TEST_SUITE_P(
    FileNames, BrowserNameTest,
    ::testing::Values(
        BrowserNameCase{"OneExtensionIsTheKey", "win.wav", "win", "win"},
        BrowserNameCase{"ExtensionInCapitalsIsTheKeyWithItsCase", "Flip.OGG", "Flip", "Flip"},
        BrowserNameCase{"NothingBeforeTheDotIsTheEmptyKey", ".ogg", "", ""},
        BrowserNameCase{"PiecesAfterTheExtensionStayUnlikeInTheKey", "x.ogg.bak", "x", "x.ogg"}),
    test_support::case_name<BrowserNameCase>);

// ---- Listing the sounds directory ------------------------------------------------

// Links need a privilege on Windows.
#ifndef _WIN32
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ListSoundFilesTest, KeepsQualifyingRegularFilesAndLinksToThem) {
  test_support::ScratchDirectory scratch;
  const fs::path sounds = scratch.path / "sounds";
  fs::create_directories(sounds / "dir.ogg");
  fs::create_directories(scratch.path / "elsewhere");
  test_support::write_file(scratch.path / "elsewhere" / "data", "bytes");
  for (const char* name : {"flip.ogg", "Win.WAV", "readme", "a.b.ogg", "tune.mp3"}) {
    test_support::write_file(sounds / name, "bytes");
  }
  fs::create_symlink(scratch.path / "elsewhere" / "data", sounds / "linked.wav");
  fs::create_symlink(scratch.path / "elsewhere" / "missing", sounds / "dangling.ogg");

  EXPECT_EQ(sorted(detail::list_sound_files(sounds)),
            (std::vector<std::string>{"Win.WAV", "flip.ogg", "linked.wav"}));
}
#endif

TEST(ListSoundFilesTest, MissingDirectoryIsAnErrorNamingIt) {
  test_support::ScratchDirectory scratch;
  const fs::path missing = scratch.path / "no-sounds-here";
  try {
    detail::list_sound_files(missing);
    FAIL() << "listing a missing directory succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
  }
}

// ---- Loading sounds, with the mixer open ------------------------------------------

TEST_F(SoundDirectoryTest, LoadsEverySoundUnderItsKey) {
  tone("flip.wav", 0.1);
  tone("Game-Intro.WAV", 0.3);
  tone("x.ogg", 0.2);  // the decoder goes by content, not by name
  test_support::write_file(sounds / "readme", "not a sound");

  const SoundBank bank = detail::load_sound_bank(sounds);

  ASSERT_EQ(test_support::keys_of(bank), (std::set<std::string>{"Game-Intro", "flip", "x"}));
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("flip")), 0.1, 0.01);
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("Game-Intro")), 0.3, 0.01);
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("x")), 0.2, 0.01);
}

TEST_F(SoundDirectoryTest, UndecodableFileIsSkippedWithAWarning) {
  test_support::write_file(sounds / "win.ogg", "these bytes are no audio at all");
  test_support::write_file(sounds / "broken.ogg", "neither are these");
  tone("win.wav", 0.2);

  testing::internal::CaptureStderr();
  const SoundBank bank = detail::load_sound_bank(sounds);
  const std::string warnings = testing::internal::GetCapturedStderr();

  ASSERT_EQ(test_support::keys_of(bank), std::set<std::string>{"win"});
  ASSERT_TRUE(bank.at("win"));
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("win")), 0.2, 0.01);
  EXPECT_NE(warnings.find("broken.ogg"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("win.ogg"), std::string::npos) << warnings;
}

// Windows' file names ignore case: x.wav and x.WAV are one file there.
#ifndef _WIN32
TEST_F(SoundDirectoryTest, LaterListedFileWinsTheKey) {
  const std::map<std::string, double> lengths{{"x.wav", 0.1}, {"x.WAV", 0.2}, {"x.ogg.bak", 0.3}};
  for (const auto& [name, seconds] : lengths) {
    tone(name, seconds);
  }
  // The listing order is the directory's own; the last one listed wins.
  const auto listed = detail::list_sound_files(sounds);
  ASSERT_EQ(listed.size(), lengths.size());

  const SoundBank bank = detail::load_sound_bank(sounds);

  ASSERT_EQ(test_support::keys_of(bank), std::set<std::string>{"x"});
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("x")), lengths.at(listed.back()), 0.01)
      << "the last listed file is " << listed.back();
}
#endif

// What the bank's rules make when the files are loaded one after the other
// on this thread, with the warnings they give.
std::pair<std::map<std::string, std::string>, std::string> serial_bank(const fs::path& directory) {
  std::map<std::string, std::string> bank;
  testing::internal::CaptureStderr();
  for (const auto& name : detail::list_sound_files(directory)) {
    try {
      bank[*detail::sound_key(name)] =
          samples_of(platform::load_sound((directory / name).string()));
    } catch (const std::runtime_error& failure) {
      std::cerr << "warning: skipping a sound: " << failure.what() << std::endl;
    }
  }
  return {bank, testing::internal::GetCapturedStderr()};
}

class ParallelBankTest : public SoundDirectoryTest, public testing::WithParamInterface<unsigned> {};

TEST_P(ParallelBankTest, EqualsTheSerialBankSampleForSample) {
  // Real Vorbis, WAV to convert, keys taken twice (each in either order the
  // listing gives), and every kind of junk.
  for (const char* name : {"flip.ogg", "win.ogg", "game-intro.ogg", "error.ogg"}) {
    fs::copy_file(test_support::shipped_sound(name), sounds / name);
  }
  fs::copy_file(test_support::shipped_sound("error.ogg"), sounds / "x.ogg.bak");
  fs::copy_file(test_support::shipped_sound("flip.ogg"),
                sounds / "y.wav");  // Vorbis under a WAV name
  tone("x.wav", 0.2);
  tone("win.WAV", 0.3);
  tone("error.wav", 0.4);
  tone("y.ogg", 0.5);  // WAV under a Vorbis name
  test_support::write_file(sounds / "junk.ogg", "these bytes are no audio at all");
  test_support::write_file(sounds / "empty.wav", "");
  test_support::write_file(sounds / "riff.wav", "RIFF and nothing of a WAV file after it");
  std::ifstream intro(test_support::shipped_sound("game-intro.ogg"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(intro)), {});
  test_support::write_file(sounds / "truncated.ogg", whole.substr(0, whole.size() / 2));
  test_support::write_file(sounds / "cut-short.ogg", whole.substr(0, 100));

  const auto [expected, expected_warnings] = serial_bank(sounds);
  testing::internal::CaptureStderr();
  const SoundBank bank = detail::load_sound_bank(sounds, GetParam());
  const std::string warnings = testing::internal::GetCapturedStderr();

  std::map<std::string, std::string> loaded;
  for (const auto& [key, sound] : bank) {
    loaded[key] = samples_of(sound);
  }
  ASSERT_EQ(test_support::keys_of(bank),
            (std::set<std::string>{"flip", "win", "game-intro", "error", "x", "y", "truncated"}))
      << warnings;
  EXPECT_TRUE(loaded == expected);  // not printed: megabytes of samples
  EXPECT_EQ(warnings, expected_warnings);
  for (const char* junk : {"junk.ogg", "empty.wav", "riff.wav", "cut-short.ogg"}) {
    EXPECT_NE(warnings.find(junk), std::string::npos) << warnings;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelBankTest, testing::Values(1U, 2U, 8U));

}  // namespace
