// SPDX-License-Identifier: GPL-3.0-or-later
// Playing from the sound bank: cut scenes and random sounds, on the real
// SDL_mixer of the dummy audio driver.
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
using test_support::SoundDirectoryTest;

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
