// SPDX-License-Identifier: GPL-3.0-or-later
// The player's volumes, on the real SDL_mixer of the dummy audio driver.
#include <SDL_mixer.h>

#include <cmath>
#include <filesystem>
#include <liborvellegames/platform/system_speech.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "music.hpp"
#include "settings.hpp"
#include "sound_bank.hpp"
#include "speech.hpp"
#include "volume.hpp"

namespace {

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace fs = std::filesystem;
namespace platform = liborvellegames::platform;
using lib::Key;
using lib::VolumeGroup;

// A bank with a sample sound, and settings files in the scratch directory.
class VolumeTest : public test_support::SoundDirectoryTest {
 protected:
  void SetUp() override {
    SoundDirectoryTest::SetUp();
    tone("sample.wav", 0.2);
    bank = detail::load_sound_bank(sounds);
    fs::create_directories(shared / "pivotrixconfig");
    detail::set_settings_state({.gamePath = (shared / "pivotrixconfig").string(),
                                .globalPath = (shared / "config").string()},
                               "Pivotrix");
  }

  void TearDown() override {
    Mix_MasterVolume(MIX_MAX_VOLUME);
    SoundDirectoryTest::TearDown();
  }

  fs::path shared = scratch.path / "orvelle-games";
  lib::SoundBank bank;
};

TEST_F(VolumeTest, GroupsComeFromTheSharedSettingsAndAreFullWithout) {
  EXPECT_EQ(lib::group_volume(VolumeGroup::sound_effects), 1.0);
  lib::global_config()["volume"] = {{"sound effects", "0.25"}, {"music", "loud"}};
  EXPECT_EQ(lib::group_volume(VolumeGroup::sound_effects), 0.25);
  EXPECT_EQ(lib::group_volume(VolumeGroup::music), 1.0) << "no number";
  lib::global_config()["volume"]["music"] = "7";
  EXPECT_EQ(lib::group_volume(VolumeGroup::music), 1.0) << "clamped";
}

TEST_F(VolumeTest, SettingAGroupPlaysAtItAtOnceAndKeepsIt) {
  lib::set_group_volume(VolumeGroup::sound_effects, 0.5);
  lib::set_group_volume(VolumeGroup::music, 0.5);

  EXPECT_EQ(Mix_MasterVolume(-1), 64);
  EXPECT_EQ(Mix_VolumeMusic(-1), 48) << "half of the menu music's three quarters";
  EXPECT_EQ(detail::music_stream_volume(), 48);
  EXPECT_EQ(lib::get_setting("volume", "sound effects", true), "0.5");
  lib::set_group_volume(VolumeGroup::music, -3.0);
  EXPECT_EQ(lib::group_volume(VolumeGroup::music), 0.0);
  EXPECT_THROW(lib::set_group_volume(VolumeGroup::music, std::nan("")), std::invalid_argument);
  EXPECT_EQ(lib::group_volume(VolumeGroup::music), 0.0);
}

TEST_F(VolumeTest, TheScreenChangesTheGroupsInStepsSaysThemAndKeepsThem) {
  lib::global_config()["other game"]["best"] = "12";
  test_support::script_keys(
      {Key::right, Key::left, Key::left, Key::down, Key::left, Key::up, Key::escape});

  EXPECT_EQ(lib::volume_screen(bank, "sample"), "menu");

  EXPECT_EQ(fakes.speech->said,
            (std::vector<std::string>{"Sound effects: 100 percent", "Sound effects: 100 percent",
                                      "Sound effects: 90 percent", "Sound effects: 80 percent",
                                      "Music: 100 percent", "Music: 90 percent",
                                      "Sound effects: 80 percent"}));
  EXPECT_EQ(test_support::read_file(shared / "config"),
            "[other game]\nbest = 12\n\n[volume]\nmusic = 0.9\nsound effects = 0.8\n\n");
  EXPECT_EQ(Mix_MasterVolume(-1), 102);
  // One sample for each change of the sound effects, the one at the top too.
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>(3, "sample"));
}

// The speech group reaches every voice that takes a volume, the ones opened
// later too, and only once it leaves the default; the screen then offers it.
TEST_F(VolumeTest, SpeechVolumeGoesToTheVoicesThatTakeOneAndTheScreenOffersIt) {
  std::vector<std::string> levels;
  const auto voice = [&](const std::string& name) {
    return platform::Voice{name, lib::SpeechProvider::speech_dispatcher,
                           [&levels, name, said = fakes.speech](
                               std::string&) -> std::optional<platform::SpeechBackend> {
                             auto backend =
                                 test_support::saying([said](const std::string& text, bool) {
                                   said->said.push_back(text);
                                   return true;
                                 });
                             backend.setVolume = [&levels, name](double level) {
                               levels.push_back(name + " " + std::to_string(level).substr(0, 3));
                             };
                             return backend;
                           }};
  };
  ASSERT_TRUE(detail::choose_speech_provider({voice("first"), voice("reserve")}));
  detail::apply_group_volumes();
  EXPECT_TRUE(levels.empty()) << "the default leaves the voice as it is";

  lib::global_config()["volume"]["speech"] = "0.5";
  detail::apply_group_volumes();
  detail::apply_group_volumes();
  detail::open_reserve_voices();
  EXPECT_EQ(levels, (std::vector<std::string>{"first 0.5", "reserve 0.5"}));

  test_support::script_keys({Key::down, Key::down, Key::left, Key::escape});
  EXPECT_EQ(lib::volume_screen(bank, "sample"), "menu");

  EXPECT_EQ(fakes.speech->said,
            (std::vector<std::string>{"Sound effects: 100 percent", "Music: 100 percent",
                                      "Speech: 50 percent", "Speech: 40 percent"}));
  EXPECT_EQ(levels,
            (std::vector<std::string>{"first 0.5", "reserve 0.5", "first 0.4", "reserve 0.4"}));
  EXPECT_EQ(lib::get_setting("volume", "speech", true), "0.4");
}

// A shared settings file that cannot be written: the player hears so, and
// the volumes stay for the run.
TEST_F(VolumeTest, TheScreenSaysWhenTheVolumesCannotBeKept) {
  fs::create_directories(shared / "config");
  test_support::script_keys({Key::left, Key::enter});

  EXPECT_EQ(lib::volume_screen(bank, "sample"), "menu");

  EXPECT_EQ(fakes.speech->said.back(), "The volumes cannot be kept for the next game.");
  EXPECT_EQ(lib::group_volume(VolumeGroup::sound_effects), 0.9);
}

}  // namespace
