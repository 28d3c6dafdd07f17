// SPDX-License-Identifier: GPL-3.0-or-later
// Playing from the sound bank: cut scenes and random sounds, on the real
// SDL_mixer of the dummy audio driver.
#include <SDL.h>

#include <algorithm>
#include <cmath>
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
                                           {Event{.key = Key::space, .keyRelease = true}},
                                           {press(Key::escape)},
                                       });

  lib::cut_scene(bank, "long");

  // Seven events went by with the scene playing; the Escape press ended it.
  EXPECT_EQ(watch->playing, std::vector<std::string>(8, "long"));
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

// ---- Sounds placed and moved -----------------------------------------------------

using PlacedSoundTest = BankTest;

platform::ChannelLevels levels_of(const lib::SoundHandle& handle) {
  return platform::channel_levels(handle.channel);
}

TEST_F(PlacedSoundTest, PlaysAtItsOptionsAndStops) {
  const auto handle = lib::play_sound(bank, "long", {.volume = 0.5, .pan = -0.5});

  ASSERT_TRUE(handle);
  EXPECT_TRUE(lib::sound_playing(*handle));
  EXPECT_EQ(test_support::sound_on_channel(bank, handle->channel), "long");
  EXPECT_EQ(levels_of(*handle),
            (platform::ChannelLevels{.volume = 0.5, .left = 1.0, .right = 0.5}));
  lib::set_pan(*handle, 1.0);
  lib::set_volume(*handle, 0.25);
  EXPECT_EQ(levels_of(*handle),
            (platform::ChannelLevels{.volume = 0.25, .left = 0.0, .right = 1.0}));

  lib::stop_sound(*handle);

  EXPECT_FALSE(lib::sound_playing(*handle));
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
}

// A handle whose sound is over reaches nothing, not even the sound that
// plays on its channel now, which starts at full levels in the middle.
TEST_F(PlacedSoundTest, AStaleHandleIsHarmless) {
  const auto stale = lib::play_sound(bank, "long", {.volume = 0.1, .pan = 1.0});
  ASSERT_TRUE(stale);
  lib::stop_sound(*stale);
  ASSERT_TRUE(lib::play_sound(bank, "long"));
  ASSERT_EQ(test_support::sound_on_channel(bank, stale->channel), "long");

  lib::set_pan(*stale, -1.0);
  lib::set_volume(*stale, 0.0);
  lib::set_position(*stale, 5.0, 5.0);
  lib::stop_sound(*stale);

  EXPECT_FALSE(lib::sound_playing(*stale));
  EXPECT_EQ(test_support::sound_on_channel(bank, stale->channel), "long");
  EXPECT_EQ(platform::channel_levels(stale->channel), platform::ChannelLevels{});
  EXPECT_FALSE(lib::sound_playing(lib::SoundHandle{}));
}

TEST_F(PlacedSoundTest, NoSuchSoundOrNoFreeChannelGivesNoHandle) {
  EXPECT_EQ(lib::play_sound(bank, "missing", {}), std::nullopt);
  for (int channel = 0; channel < platform::channel_count; ++channel) {
    ASSERT_TRUE(lib::play_sound(bank, "long", {.loop = true}));
  }
  EXPECT_EQ(lib::play_sound(bank, "short", {}), std::nullopt);
}

TEST_F(PlacedSoundTest, ValuesOutOfRangeAreClampedAndNanRefused) {
  const auto handle = lib::play_sound(bank, "long", {.volume = 3.0, .pan = -7.0});
  ASSERT_TRUE(handle);
  EXPECT_EQ(levels_of(*handle),
            (platform::ChannelLevels{.volume = 1.0, .left = 1.0, .right = 0.0}));
  lib::set_volume(*handle, -2.0);
  EXPECT_EQ(levels_of(*handle).volume, 0.0);

  const double nan = std::nan("");
  EXPECT_THROW(lib::play_sound(bank, "short", {.volume = nan}), std::invalid_argument);
  EXPECT_THROW(lib::play_sound(bank, "short", {.pan = nan}), std::invalid_argument);
  EXPECT_THROW(lib::set_pan(*handle, nan), std::invalid_argument);
  EXPECT_THROW(lib::set_volume(*handle, nan), std::invalid_argument);
  EXPECT_THROW(lib::set_position(*handle, nan, 0.0), std::invalid_argument);
  EXPECT_THROW(lib::set_position(*handle, 0.0, INFINITY), std::invalid_argument);
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>{"long"});
}

struct PositionCase {
  const char* name;
  double x;
  double y;
  platform::ChannelLevels levels;
};

class PositionTest : public PlacedSoundTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionTest, DirectionPansAndDistanceSoftens) {
  const auto handle = lib::play_sound(bank, "long", {.volume = 0.8});
  ASSERT_TRUE(handle);

  lib::set_position(*handle, GetParam().x, GetParam().y);

  const auto levels = levels_of(*handle);
  EXPECT_NEAR(levels.volume, GetParam().levels.volume, 1e-9);
  EXPECT_NEAR(levels.left, GetParam().levels.left, 1e-9);
  EXPECT_NEAR(levels.right, GetParam().levels.right, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Places, PositionTest,
    ::testing::Values(PositionCase{"AtTheListener", 0.0, 0.0, {.volume = 0.8}},
                      PositionCase{"NearOnTheRight", 0.5, 0.0, {.volume = 0.8, .left = 0.0}},
                      PositionCase{"FarOnTheLeft", -4.0, 0.0, {.volume = 0.2, .right = 0.0}},
                      PositionCase{"AheadAtTwo", 0.0, 2.0, {.volume = 0.4}},
                      PositionCase{"StraightBehind", 0.0, -1.0, {.volume = 0.8 * 0.7}},
                      PositionCase{
                          "AheadOnTheLeft", -3.0, 4.0, {.volume = 0.8 / 5.0, .right = 0.4}}),
    test_support::case_name<PositionCase>);

// A looping sound plays on past its end; a plain one started after a placed
// one on the same channel is heard as ever, at full levels in the middle.
TEST_F(PlacedSoundTest, LoopsUntilStoppedAndLeavesNoLevelsBehind) {
  const auto looping = lib::play_sound(bank, "short", {.volume = 0.3, .pan = 0.9, .loop = true});
  ASSERT_TRUE(looping);
  SDL_Delay(500);
  EXPECT_TRUE(lib::sound_playing(*looping)) << "a 0.2 s loop ended";
  lib::stop_sound(*looping);

  ASSERT_TRUE(lib::play_sound(bank, "long"));

  EXPECT_EQ(test_support::sound_on_channel(bank, looping->channel), "long");
  EXPECT_EQ(platform::channel_levels(looping->channel), platform::ChannelLevels{});
}

}  // namespace
