// SPDX-License-Identifier: GPL-3.0-or-later
// The sound bank: which files are sounds, loading them in parallel as if one
// after the other, cut scenes and random sounds, on the real SDL_mixer of
// the dummy audio driver.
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
using test_support::AfterNote;
using test_support::Event;
using test_support::Key;
using test_support::press;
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

// ---- Listing the sounds directory ------------------------------------------------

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

// ---- Cut scenes and random sounds ----------------------------------------------------

// A bank of tones: "short" 0.2 s, "scene" 0.5 s, "long" 5 s.
class BankTest : public SoundDirectoryTest {
 protected:
  void SetUp() override {
    SoundDirectoryTest::SetUp();
    tone("short.wav", 0.2);
    tone("scene.wav", 0.5);
    tone("long.wav", 5.0);
    bank = detail::load_sound_bank(sounds);
  }

  SoundBank bank;
};

// Hands the cut scene `arrivals` one group per look, noting at each look the
// sounds playing, which are left to play on.
std::shared_ptr<test_support::SoundLog> watch_scene(const SoundBank& bank,
                                                    test_support::Arrivals arrivals = {}) {
  return test_support::script_with_sound_log(std::move(arrivals), bank, AfterNote::leave).log;
}

using CutSceneTest = BankTest;

TEST_F(CutSceneTest, PlaysOnChannelZeroUntilTheSoundEnds) {
  ASSERT_EQ(platform::play_sound(bank.at("short"), 0), 0);
  const auto watch = watch_scene(bank);

  lib::cut_scene(bank, "scene");

  // The sound before it was stopped; the scene played alone, looking for
  // keys, until it ended by itself.
  ASSERT_FALSE(watch->playing.empty());
  EXPECT_EQ(watch->playing.front(), "scene");
  EXPECT_GT(std::ranges::count(watch->playing, "scene"), 1);
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
}

TEST_F(CutSceneTest, KeysQueuedBeforeTheSceneAreDiscarded) {
  const auto [script, watch] = test_support::script_with_sound_log({}, bank, AfterNote::leave);
  script->queue = {press(Key::enter), press(Key::escape)};

  lib::cut_scene(bank, "scene");

  EXPECT_EQ(script->discarded, 2);
  // Not skipped: it went on looking for keys while it played.
  EXPECT_GT(std::ranges::count(watch->playing, "scene"), 1);
}

struct SkipCase {
  const char* name;
  Key key;
};

class CutSceneSkipTest : public CutSceneTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(CutSceneSkipTest, KeyStopsTheSceneAtOnce) {
  const auto watch = watch_scene(bank, {{press(GetParam().key)}});

  lib::cut_scene(bank, "long");

  // The key came at the first look, and the scene looked for no other.
  EXPECT_EQ(watch->playing, std::vector<std::string>{"long"});
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
}

INSTANTIATE_TEST_SUITE_P(SkipKeys, CutSceneSkipTest,
                         ::testing::Values(SkipCase{"Escape", Key::escape},
                                           SkipCase{"Enter", Key::enter},
                                           SkipCase{"Space", Key::space}),
                         test_support::case_name<SkipCase>);

TEST_F(CutSceneTest, OtherEventsAreConsumedWithoutEffect) {
  const auto watch = watch_scene(bank, {
                                           {press(Key::up)},
                                           {press(Key::other)},
                                           {press(Key::c)},
                                           {press(Key::digit_1)},
                                           {test_support::non_key_event()},
                                           {Event{.keyPress = false, .key = Key::escape}},
                                           {press(Key::escape)},
                                       });

  lib::cut_scene(bank, "long");

  // Six events went by with the scene playing; the Escape press ended it.
  EXPECT_EQ(watch->playing, std::vector<std::string>(7, "long"));
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
}

TEST_F(CutSceneTest, UnknownNameReturnsWithoutTouchingTheChannels) {
  ASSERT_EQ(platform::play_sound(bank.at("long"), 5), 5);
  const auto watch = watch_scene(bank);

  lib::cut_scene(bank, "missing");

  EXPECT_TRUE(watch->playing.empty()) << "the scene looked for keys";
  EXPECT_EQ(test_support::sound_on_channel(bank, 5), "long");
}

class CutSceneMusicTest : public CutSceneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CutSceneMusicTest, MusicIsLeftAsItWas) {
  const bool paused = GetParam();
  test_support::write_tone_wav(scratch.path / "music.wav", 5.0, 220.0);
  ASSERT_TRUE(platform::start_music((scratch.path / "music.wav").string(), 64));
  if (paused) {
    platform::pause_music();
  }

  lib::cut_scene(bank, "short");

  EXPECT_TRUE(platform::music_started());
  EXPECT_EQ(platform::music_paused(), paused);
}

INSTANTIATE_TEST_SUITE_P(Music, CutSceneMusicTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Paused" : "Playing";
                         });

// A bank of 0.5 s tones named "axb2" and "zzz".
class PlayRandomTest : public SoundDirectoryTest {
 protected:
  void SetUp() override {
    SoundDirectoryTest::SetUp();
    tone("axb2.wav", 0.5);
    tone("zzz.wav", 0.5);
    bank = detail::load_sound_bank(sounds);
  }

  SoundBank bank;
};

struct PatternCase {
  const char* name;
  std::string pattern;
  std::vector<std::string> played;
};

class PlayRandomPatternTest : public PlayRandomTest,
                              public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PlayRandomPatternTest, PlaysOnlyANameMatchingFromItsStart) {
  lib::play_random(bank, GetParam().pattern);
  EXPECT_EQ(test_support::playing_sounds(bank), GetParam().played);
}

INSTANTIATE_TEST_SUITE_P(Patterns, PlayRandomPatternTest,
                         ::testing::Values(PatternCase{"DotMatchesAnyCharacter", "a.b", {"axb2"}},
                                           PatternCase{"EveryAlternativeFromTheStart", "q|b", {}},
                                           PatternCase{"NotFromTheStart", "xb", {}},
                                           PatternCase{"NoMatch", "nothing", {}}),
                         test_support::case_name<PatternCase>);

TEST_F(PlayRandomTest, PauseWaitsForTheSoundsLength) {
  lib::play_random(bank, "axb", true);

  ASSERT_EQ(fakes.sleeps.size(), 1U);
  EXPECT_NEAR(fakes.sleeps.front(), 0.5, 0.005);
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>{"axb2"});
}

TEST_F(PlayRandomTest, WithoutPauseReturnsAtOnce) {
  lib::play_random(bank, "axb");

  EXPECT_TRUE(fakes.sleeps.empty());
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>{"axb2"});
}

TEST_F(PlayRandomTest, InterruptPlaysTheSoundAsACutScene) {
  // Channel 0 is busy, so only a cut scene puts the chosen sound there.
  ASSERT_EQ(platform::play_sound(bank.at("zzz"), 0), 0);
  const auto [script, watch] = test_support::script_with_sound_log({}, bank, AfterNote::leave);
  script->queue = {press(Key::enter)};

  lib::play_random(bank, "axb", false, true);

  EXPECT_EQ(script->discarded, 1);
  ASSERT_FALSE(watch->playing.empty());
  EXPECT_EQ(watch->playing.front(), "axb2");
  EXPECT_GT(std::ranges::count(watch->playing, "axb2"), 1) << "returned before the sound ended";
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
}

}  // namespace
