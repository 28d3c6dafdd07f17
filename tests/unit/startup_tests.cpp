// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "sound_bank.hpp"

namespace {

using test_support::PrintTo;

namespace detail = liborvellegames::detail;
namespace fs = std::filesystem;

// ---- Sound names ---------------------------------------------------------------

struct SoundKeyCase {
  const char* name;
  std::string fileName;
  // No value means the name is not taken as a sound; this differs from an empty key, which ".ogg"
  // gives.
  std::optional<std::string> key;
};

class SoundKeyTest : public ::testing::TestWithParam<SoundKeyCase> {};

TEST_P(SoundKeyTest, KeyIsTheNameUpToTheFirstDot) {
  EXPECT_EQ(detail::sound_key(GetParam().fileName), GetParam().key);
}

// The piece between the first and second dot decides, in any letter case. "x.ogg.bak" has "ogg"
// there and gives "x", while "a.b.ogg" has "b" there and gives no key.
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

// ---- Listing the sounds directory ------------------------------------------------

std::vector<std::string> sorted(std::vector<std::string> names) {
  // Directory iteration has no specified order, so names are sorted before comparing. Capitals
  // sort before small letters, which puts "Win.WAV" ahead of "flip.ogg".
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ListSoundFilesTest, KeepsQualifyingRegularFilesAndLinksToThem) {
  test_support::ScratchDirectory scratch;
  const fs::path sounds = scratch.path / "sounds";
  // Also creates the parent the later files need. The directory itself has a qualifying name, so
  // only its type can keep it out.
  fs::create_directories(sounds / "dir.ogg");
  fs::create_directories(scratch.path / "elsewhere");
  test_support::write_file(scratch.path / "elsewhere" / "data", "bytes");
  for (const char* name : {"flip.ogg", "Win.WAV", "readme", "a.b.ogg", "tune.mp3"}) {
    test_support::write_file(sounds / name, "bytes");
  }
  // The target has no extension, so the link must qualify by its own name and by leading to a
  // regular file.
  fs::create_symlink(scratch.path / "elsewhere" / "data", sounds / "linked.wav");
  // A link can be created without its target; this one qualifies by name but leads to no file.
  fs::create_symlink(scratch.path / "elsewhere" / "missing", sounds / "dangling.ogg");

  EXPECT_EQ(sorted(detail::list_sound_files(sounds)),
            (std::vector<std::string>{"Win.WAV", "flip.ogg", "linked.wav"}));
}

TEST(ListSoundFilesTest, MissingDirectoryIsAnErrorNamingIt) {
  test_support::ScratchDirectory scratch;
  const fs::path missing = scratch.path / "no-sounds-here";
  try {
    detail::list_sound_files(missing);
    FAIL() << "listing a missing directory succeeded";
  } catch (const std::runtime_error& error) {
    // std::filesystem::filesystem_error derives from std::runtime_error, so either type is
    // accepted as long as its message holds the path.
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
  }
}

}  // namespace
