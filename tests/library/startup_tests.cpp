// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the one orderly way out, with SDL on its dummy drivers.
#include <SDL.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "../support/test_support.hpp"
#include "library_state.hpp"
#include "settings.hpp"
#include "speech.hpp"
#include "window_system.hpp"

namespace {

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;
using lib::SoundBank;
using test_support::PrintTo;
using test_support::SoundDirectoryTest;

// ---- Shutting down ----------------------------------------------------------------

static_assert(!std::is_base_of_v<std::exception, lib::ExitRequest>,
              "an ordinary handler must not swallow the exit request");

using ExitGameTest = SoundDirectoryTest;  // its fakes put speech back afterwards

TEST_F(ExitGameTest, ClosesSpeechStopsMusicShutsSdlDownAndThrowsStatusZero) {
  auto closes = std::make_shared<int>(0);
  ASSERT_TRUE(detail::choose_speech_provider(
      {{"the voice", lib::SpeechProvider::speech_dispatcher, [closes](std::string&) {
          return std::optional<platform::SpeechBackend>{
              {.say = [](const std::string&, bool) { return true; },
               .sayAndWait = {},
               .cancel = {},
               .close = [closes] { ++*closes; },
               .mute = {},
               .ready = {},
               .withdraw = {}}};
        }}}));
  tone("music.wav", 5.0);
  ASSERT_TRUE(platform::start_music((sounds / "music.wav").string(), 64));

  std::optional<int> status;
  try {
    lib::exit_game();
  } catch (const lib::ExitRequest& request) {
    status = request.status;
  }

  EXPECT_EQ(status, 0);
  EXPECT_EQ(*closes, 1);
  EXPECT_FALSE(platform::music_started());
  EXPECT_EQ(SDL_WasInit(0), 0U);
}

// Once the game has ended, nothing is said: a late text binds nothing again.
TEST_F(ExitGameTest, NothingIsSaidAfterIt) {
  try {
    lib::exit_game();
  } catch (const lib::ExitRequest&) {
  }
  lib::speak("start game");
  EXPECT_TRUE(fakes.speech->said.empty());
}

// ---- The game's entry -------------------------------------------------------------

struct RunCase {
  std::string name;
  std::function<void()> game;
  int status;
  std::vector<std::string> said;
};

struct RunTest : testing::TestWithParam<RunCase> {
  test_support::Fakes fakes;
};

TEST_P(RunTest, GivesTheStatusTheGameEndedWith) {
  detail::set_settings_state(detail::settings_paths("/nowhere", "Pivotrix"), "Pivotrix", false);
  testing::internal::CaptureStderr();
  const int status = lib::run(GetParam().game);
  const std::string printed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, GetParam().status);
  EXPECT_EQ(fakes.speech->said, GetParam().said);
  for (const auto& said : GetParam().said) {
    EXPECT_NE(printed.find(said + "\n"), std::string::npos) << printed;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunTest,
    testing::Values(RunCase{"Returns", [] {}, 0, {}},
                    RunCase{"ExitGame", [] { lib::exit_game(); }, 0, {}},
                    RunCase{"ExitRequestOfItsOwn", [] { throw lib::ExitRequest{3}; }, 3, {}},
                    RunCase{"Fails",
                            [] { throw std::runtime_error("the sounds directory is missing"); },
                            1,
                            {"Pivotrix cannot go on: the sounds directory is missing"}}),
    test_support::case_name<RunCase>);

// ---- Bound on first use -----------------------------------------------------------

struct FirstCallCase {
  std::string name;
  std::function<void()> call;
  std::vector<std::string> said;
};

struct FirstCallTest : testing::TestWithParam<FirstCallCase> {
  test_support::Fakes fakes;
};

// A game that forgot initialize_library() is bound by its first call, and heard.
TEST_P(FirstCallTest, BindsTheLibrary) {
  detail::library_state().speech = {};
  testing::internal::CaptureStderr();
  GetParam().call();
  testing::internal::GetCapturedStderr();
  lib::speak("start game");

  std::vector<std::string> said = GetParam().said;
  said.emplace_back("start game");
  EXPECT_EQ(fakes.speech->said, said);
  EXPECT_EQ(lib::speech_provider(), lib::SpeechProvider::speech_dispatcher);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FirstCallTest,
    testing::Values(FirstCallCase{"Speak", [] { lib::speak("Listen."); }, {"Listen."}},
                    FirstCallCase{
                        "SpeakAndWait", [] { lib::speak_and_wait("Listen.", 1.0); }, {"Listen."}},
                    FirstCallCase{"ShowBraille", [] { lib::show_braille("Echo: _"); }, {}},
                    FirstCallCase{"SpeechProvider", [] { lib::speech_provider(); }, {}}),
    test_support::case_name<FirstCallCase>);

// The call that comes late keeps the voice that the first use opened.
TEST(InitializeLibraryTest, ASecondCallKeepsTheVoicesOpen) {
  const test_support::Fakes fakes;
  auto opened = std::make_shared<int>(0);
  const lib::detail::ScopedServices counted(
      test_support::services_with([opened](lib::detail::Services& services) {
        auto open = services.speech.front().open;
        services.speech.front().open = [opened, open](std::string& whyNot) {
          ++*opened;
          return open(whyNot);
        };
      }));
  detail::library_state().speech = {};
  testing::internal::CaptureStderr();
  lib::speak("start game");
  lib::initialize_library();
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(*opened, 1);
  lib::speak("instructions");
  EXPECT_EQ(fakes.speech->said, (std::vector<std::string>{"start game", "instructions"}));
}

// ---- Starting up ------------------------------------------------------------------

// A game directory and a configuration home in a scratch directory. Start-up
// opens SDL and the mixer itself; exit_game() closes them after each test.
class InitializeGuiTest : public ::testing::Test {
 protected:
  // The drivers are named before any test starts SDL, which reads them when it initializes. The
  // game directory has to exist before it can become the working directory, where start-up looks
  // for "sounds".
  void SetUp() override {
    test_support::set_environment_default("SDL_VIDEODRIVER", "dummy");
    test_support::set_environment_default("SDL_AUDIODRIVER", "dummy");
    fakes.configurationHome = configHome;
    fs::create_directories(game);
    workingDirectory.emplace(game);
  }

  // exit_game() leaves by throwing, so the exception is caught here. This runs after a failed
  // start-up as well, and must then give status 0 too.
  void TearDown() override {
    try {
      lib::exit_game();
    } catch (const lib::ExitRequest& request) {
      EXPECT_EQ(request.status, 0);
    }
    // Ended after the shutdown and before scratch, which holds the game directory, is destroyed.
    workingDirectory.reset();
  }

  // Creates the sounds directory on first use. A test that never calls this has no such directory,
  // which the missing-directory test relies on.
  void tone(const std::string& name, double seconds) {
    fs::create_directories(game / "sounds");
    test_support::write_tone_wav(game / "sounds" / name, seconds);
  }

  // Must stay the first member: the paths below are built from it in the order of declaration.
  test_support::ScratchDirectory scratch;
  fs::path configHome = scratch.path / "config";
  fs::path game = scratch.path / "game";
  // For the game name "Pivotrix" the directory is the name in lower case with "config" appended.
  fs::path gameDirectory = configHome / "orvelle-games" / "pivotrixconfig";
  std::optional<test_support::WorkingDirectory> workingDirectory;
  test_support::Fakes fakes;
};

TEST_F(InitializeGuiTest, SetsUpSettingsLoadsTheBankAndWaitsForTheIntro) {
  tone("game-intro.wav", 0.3);
  tone("flip.wav", 0.1);
  tone("win.ogg", 0.1);

  const SoundBank bank = lib::initialize_gui("Pivotrix");

  EXPECT_EQ(test_support::keys_of(bank), (std::set<std::string>{"flip", "game-intro", "win"}));
  EXPECT_TRUE(fs::is_directory(gameDirectory));
  EXPECT_EQ(fs::path(lib::game_path()), gameDirectory);
  EXPECT_EQ(fs::path(lib::global_path()), configHome / "orvelle-games" / "config");
  EXPECT_EQ(lib::game_name(), "Pivotrix");
  EXPECT_TRUE(fakes.speech->said.empty());
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>{"game-intro"});
  ASSERT_EQ(fakes.sleeps.size(), 1U);
  EXPECT_NEAR(fakes.sleeps.front(), 0.3, 0.005);
}

TEST_F(InitializeGuiTest, PlaysTheIntroThatTheBankKeeps) {
  // Which of these the listing gives last depends on the file system; the
  // intro played must be the one the bank ends with either way. Both last
  // long enough to be still playing when a loaded machine gets to the check.
  tone("game-intro.wav", 4.0);
  tone("game-intro.WAV", 6.0);
  // Has the same key as the two tones but cannot be decoded. Wherever the listing puts it, the
  // bank must still end up with an intro that plays.
  test_support::write_file(game / "sounds" / "game-intro.ogg", "these bytes are no audio at all");
  tone("flip.wav", 0.1);

  const SoundBank bank = lib::initialize_gui("Pivotrix");

  EXPECT_EQ(test_support::keys_of(bank), (std::set<std::string>{"flip", "game-intro"}));
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>{"game-intro"});
  ASSERT_EQ(fakes.sleeps.size(), 1U);
  // The tones last 4 and 6 seconds, so the length of the wait tells which one was played; it must
  // match the one in the bank.
  EXPECT_NEAR(fakes.sleeps.front(), platform::sound_length_seconds(bank.at("game-intro")), 0.005);
}

// The first menu plays the music the bank holds, not the file again: it
// plays with the file gone.
TEST_F(InitializeGuiTest, TheMenuPlaysTheBanksMusic) {
  fs::create_directories(game / "sounds");
  fs::copy_file(test_support::shipped_sound("music_menu.ogg"), game / "sounds" / "music_menu.ogg");

  const SoundBank bank = lib::initialize_gui("Pivotrix");
  fs::remove(game / "sounds" / "music_menu.ogg");
  test_support::script_keys({lib::Key::enter});

  EXPECT_EQ(lib::game_menu({"start game"}), "start game");
  EXPECT_EQ(test_support::music_now(), "playing");
}

// Start-up names an empty Compose table for SDL's start only; the player's
// own setting, or its absence, must reach the programs the game starts.
struct ComposeCase {
  std::string name;
  // Empty means that the variable is not set at all, which differs from being set to an empty
  // text.
  std::optional<std::string> setting;
};

class ComposeSettingTest : public InitializeGuiTest,
                           public testing::WithParamInterface<ComposeCase> {};

TEST_P(ComposeSettingTest, IsLeftAsItWas) {
  tone("flip.wav", 0.1);
  // In place before start-up, so that start-up meets the player's setting or its absence.
  const test_support::EnvironmentVariable compose{"XCOMPOSEFILE", GetParam().setting};

  lib::initialize_gui("Pivotrix");

  // getenv() returns null for an unset variable. A string cannot be built from null, so that case
  // is turned into an empty optional first.
  const char* after = std::getenv("XCOMPOSEFILE");
  EXPECT_EQ(after != nullptr ? std::optional<std::string>(after) : std::nullopt,
            GetParam().setting);
}

INSTANTIATE_TEST_SUITE_P(Settings, ComposeSettingTest,
                         testing::Values(ComposeCase{"Set", "/home/player/.XCompose"},
                                         ComposeCase{"Unset", std::nullopt}),
                         test_support::case_name<ComposeCase>);

// The settings file is written before start-up and read back after it, so the test would notice a
// directory that was emptied or a file that was replaced. Values come back as text, hence "4".
TEST_F(InitializeGuiTest, KeepsAnExistingSettingsDirectory) {
  tone("flip.wav", 0.1);
  fs::create_directories(gameDirectory);
  test_support::write_file(gameDirectory / "config", "[game]\nlevel = 4\n");

  lib::initialize_gui("Pivotrix");

  EXPECT_TRUE(fs::is_directory(gameDirectory));
  EXPECT_EQ(lib::read_config("game", "level"), "4");
}

// Both stores come from their files, so writing one keeps what other games
// and the player's other settings put there.
TEST_F(InitializeGuiTest, LoadsBothStoresSoAWriteKeepsEveryOtherSetting) {
  tone("flip.wav", 0.1);
  fs::create_directories(gameDirectory);
  test_support::write_file(gameDirectory / "config", "[game]\nlevel = 4\nname = Ada\n");
  const fs::path shared = configHome / "orvelle-games" / "config";
  test_support::write_file(shared, "[other game]\nbest = 12\n[volume]\nmusic = 0.5\n");

  lib::initialize_gui("Pivotrix");
  EXPECT_EQ(lib::get_setting("other game", "best", true), "12");
  lib::set_setting("game", "level", "5");
  lib::set_setting("volume", "music", "0.25", true);
  lib::write_config();
  lib::write_config(true);

  EXPECT_EQ(test_support::read_file(gameDirectory / "config"), "[game]\nlevel = 5\nname = Ada\n\n");
  EXPECT_EQ(test_support::read_file(shared),
            "[other game]\nbest = 12\n\n[volume]\nmusic = 0.25\n\n");
  EXPECT_TRUE(fakes.speech->said.empty());
}

// A settings file start-up cannot read is said, and no later write replaces
// it with the little this run knows.
TEST_F(InitializeGuiTest, LeavesASettingsFileItCannotReadAsItIs) {
  tone("flip.wav", 0.1);
  const fs::path shared = configHome / "orvelle-games" / "config";
  fs::create_directories(shared / "inside");
  fs::create_directories(gameDirectory);
  test_support::write_file(gameDirectory / "config", std::string(1024 * 1024 + 1, '#'));

  lib::initialize_gui("Pivotrix");

  EXPECT_EQ(fakes.speech->said,
            std::vector<std::string>{"Pivotrix cannot read its settings, so it plays with the "
                                     "usual ones and leaves the settings file as it is."});
  EXPECT_TRUE(lib::local_config().empty());
  EXPECT_TRUE(lib::global_config().empty());
  lib::set_setting("game", "level", "5");
  lib::set_setting("volume", "music", "0.25", true);
  EXPECT_THROW(lib::write_config(), std::runtime_error);
  EXPECT_THROW(lib::write_config(true), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(shared / "inside"));
  EXPECT_EQ(fs::file_size(gameDirectory / "config"), 1024U * 1024U + 1U);
}

// A configuration home written with a closing slash, not made yet: it is made
// with the settings directory, as it is without the slash.
TEST_F(InitializeGuiTest, MakesAConfigurationHomeNamedWithAClosingSlash) {
  tone("flip.wav", 0.1);
  fakes.configurationHome = configHome.string() + "/";

  lib::initialize_gui("Pivotrix");

  EXPECT_TRUE(fs::is_directory(gameDirectory));
  EXPECT_TRUE(fakes.speech->said.empty());
}

// Configuration homes under which the settings directory cannot be made:
// the game plays all the same, keeps its settings for the run and says once
// why they are not kept, without reading a path aloud.
struct NoSettingsFolderCase {
  std::string name;
  std::optional<std::string> configHome;  // under the scratch directory; none at all
  std::string fileInTheWay;               // a file made there first, or none
  std::string reason;
};

class NoSettingsFolderTest : public InitializeGuiTest,
                             public testing::WithParamInterface<NoSettingsFolderCase> {};

TEST_P(NoSettingsFolderTest, PlaysKeepsTheSettingsForTheRunAndSaysWhyOnce) {
  tone("flip.wav", 0.1);
  fakes.configurationHome.reset();
  if (GetParam().configHome) {
    fakes.configurationHome = scratch.path / *GetParam().configHome;
  }
  if (!GetParam().fileInTheWay.empty()) {
    fs::create_directories((scratch.path / GetParam().fileInTheWay).parent_path());
    test_support::write_file(scratch.path / GetParam().fileInTheWay, "");
  }

  const SoundBank bank = lib::initialize_gui("Pivotrix");

  EXPECT_EQ(test_support::keys_of(bank), std::set<std::string>{"flip"});
  EXPECT_EQ(fakes.speech->said,
            std::vector<std::string>{
                "Pivotrix will not keep its settings after this game: " + GetParam().reason + "."});
  lib::local_config()["game"]["level"] = "4";
  lib::write_config();
  lib::global_config()["sound"]["volume"] = "7";
  lib::write_config(true);
  EXPECT_EQ(lib::read_config("game", "level"), "4");
  EXPECT_EQ(lib::read_config("sound", "volume", true), "7");
  EXPECT_EQ(lib::read_config("sound", "volume"), "");
  // Nothing was made on the way, and the file in the way stays.
  EXPECT_FALSE(fs::exists(scratch.path / "missing-home"));
  if (!GetParam().fileInTheWay.empty()) {
    EXPECT_TRUE(fs::is_regular_file(scratch.path / GetParam().fileInTheWay));
  }
}

INSTANTIATE_TEST_SUITE_P(
    ConfigurationHomes, NoSettingsFolderTest,
    testing::Values(NoSettingsFolderCase{"HomeIsAFile", "config", "config",
                                         "a file stands where its settings folder should be"},
                    // %APPDATA%\orvelle-games a file, on Windows.
                    NoSettingsFolderCase{"SharedFolderIsAFile", "config", "config/orvelle-games",
                                         "a file stands where its settings folder should be"},
                    NoSettingsFolderCase{"HomeDoesNotExist", "missing-home/.config", "",
                                         "the folder that should hold its settings does not exist"},
                    // No HOME, and an account the password database does not know.
                    NoSettingsFolderCase{
                        "NoConfigurationHome", std::nullopt, "",
                        "the folder that should hold its settings does not exist"}),
    test_support::case_name<NoSettingsFolderCase>);

// Start-up comes first in a game that forgot initialize_library(): the menu is heard.
TEST_F(InitializeGuiTest, BindsTheLibraryWhenTheGameDidNot) {
  tone("game-intro.wav", 0.1);
  detail::library_state().speech = {};

  testing::internal::CaptureStderr();
  lib::initialize_gui("Pivotrix");
  testing::internal::GetCapturedStderr();
  lib::speak("start game");

  EXPECT_EQ(fakes.speech->said, std::vector<std::string>{"start game"});
}

// The desktop session gone: the notice is printed on whichever thread the window
// system noticed it, and said only on the main thread, whose the voices are.
TEST_F(InitializeGuiTest, ALostDisplayIsSaidOnlyOnTheMainThread) {
  tone("game-intro.wav", 0.1);
  lib::initialize_gui("Pivotrix");
  const std::string notice =
      "Pivotrix cannot go on: the graphical desktop session has ended, so the keyboard cannot be "
      "read.";

  testing::internal::CaptureStderr();
  std::thread(platform::end_on_lost_display).join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), notice + "\n");
  EXPECT_TRUE(fakes.speech->said.empty());

  testing::internal::CaptureStderr();
  platform::end_on_lost_display();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), notice + "\n");
  EXPECT_EQ(fakes.speech->said, std::vector<std::string>{notice});
}

// The 3-second sound would still be playing if start-up had played some other sound in place of
// the intro.
TEST_F(InitializeGuiTest, WithoutAnIntroStartsWithoutWaiting) {
  tone("win.wav", 3.0);

  const SoundBank bank = lib::initialize_gui("Pivotrix");

  EXPECT_EQ(test_support::keys_of(bank), std::set<std::string>{"win"});
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
  EXPECT_TRUE(fakes.sleeps.empty());
}

// No tone() call, so "sounds" does not exist. Only a std::runtime_error is caught; an error of
// another type fails the test.
TEST_F(InitializeGuiTest, MissingSoundsDirectoryIsAnErrorNamingIt) {
  try {
    lib::initialize_gui("Pivotrix");
    FAIL() << "start-up succeeded without a sounds directory";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("sounds"), std::string::npos) << error.what();
  }
}

}  // namespace
