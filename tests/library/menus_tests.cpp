// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu and the sound browser. The screens are driven
// by scripted events through the event layer, with the speech recorded and
// the real SDL mixer of the dummy audio driver playing the menu music.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "data_paths.hpp"
#include "settings.hpp"
#include "sound_bank.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace fs = std::filesystem;
using lib::Event;
using lib::Key;
using test_support::Arrivals;
using test_support::non_key_event;
using test_support::one_by_one;
using test_support::press;
using Lines = std::vector<std::string>;

const std::string help(lib::help_line);
const std::string could_not_play = "Could not play sound.";

const lib::SoundBank no_sounds;

// Events in arrival groups, with the music and the bank's sounds noted at
// every wait.
test_support::ScriptedSounds feed_events(Arrivals arrivals,
                                         const lib::SoundBank& bank = no_sounds) {
  return test_support::script_with_sound_log(std::move(arrivals), bank,
                                             test_support::AfterNote::pause);
}

// Standard error, caught for one test.
struct CapturedStderr {
  CapturedStderr() : previous(std::cerr.rdbuf(captured.rdbuf())) {}
  ~CapturedStderr() { std::cerr.rdbuf(previous); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  std::ostringstream captured;
  std::streambuf* previous;
};

// A scratch game directory with the menu music, instructions and credits.
// Whatever a test leaves of SDL, exit_game() having shut it down included,
// the fixture's tear-down copes with.
struct MenuTest : test_support::SdlTest {
  void SetUp() override {
    SdlTest::SetUp();
    lib::detail::set_settings_state({}, "Pivotrix");
    lib::set_game_identity({.maker = "Harrowmere", .donationUrl = "https://example.org/give"});
    fs::create_directories("sounds");
    fs::create_directories("files");
    fs::copy_file(test_support::shipped_sound("music_menu.ogg"), lib::detail::menu_music_file);
    const fs::path files(lib::detail::files_directory);
    test_support::write_file(files / lib::detail::instructions_file_name,
                             "Flip the row into order.\n");
    test_support::write_file(files / lib::detail::credits_file_name, "Sounds made for the game.\n");
  }

  test_support::ScratchDirectory scratch;
  test_support::WorkingDirectory inScratch{scratch.path};
  std::shared_ptr<test_support::SpeechRecord> speech = fakes.speech;
  const Lines& opened = fakes.openedUrls;  // URLs handed to the web browser
};

TEST_F(MenuTest, TheDonationPageIsTheGames) {
  EXPECT_EQ(lib::donation_url(), "https://example.org/give");
  lib::donate();
  EXPECT_EQ(opened, Lines{"https://example.org/give"});
}

// A game that names no donation page: nothing is opened, and the player hears why.
TEST_F(MenuTest, DonateWithoutAPageSaysSo) {
  lib::set_game_identity({});
  lib::donate();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(speech->said, Lines{"This game takes no donations."});
}

// ---- The main menu ----

struct MenuCase {
  const char* name;
  Lines options;
  Arrivals arrivals;
  std::string chosen;
  Lines said;
  Lines music;  // at each wait, those of the text reader included
  int discarded = 0;
  int donations = 0;  // donation pages opened
};

struct MenuKeys : MenuTest, testing::WithParamInterface<MenuCase> {};

TEST_P(MenuKeys, SpeakMoveAndChoose) {
  const MenuCase& expected = GetParam();
  const auto feed = feed_events(expected.arrivals);
  EXPECT_EQ(lib::game_menu(expected.options), expected.chosen);
  EXPECT_EQ(speech->said, expected.said);
  // The display follows what is said: the entry under the cursor.
  EXPECT_EQ(test_support::shown_texts(*fakes.braille), expected.said);
  EXPECT_EQ(feed.log->music, expected.music);
  EXPECT_EQ(feed.script->discarded, expected.discarded);
  EXPECT_TRUE(feed.script->queue.empty() && feed.script->arrivals.empty());
  EXPECT_EQ(opened, Lines(expected.donations, lib::donation_url()));
  // Every entry handed back leaves the menu with its music on.
  EXPECT_EQ(test_support::music_now(), "playing");
}

// The menu of a game, as Pivotrix has it.
const Lines entries{"start game", "instructions", "donate", "credits", "learn sounds", "exit_game"};
Lines on(std::size_t waits) { return Lines(waits, "playing"); }

INSTANTIATE_TEST_SUITE_P(
    Menu, MenuKeys,
    testing::ValuesIn(std::vector<MenuCase>{
        {.name = "walks_to_both_ends_and_stops_there",
         .options = entries,
         .arrivals = one_by_one({Key::up, Key::down, Key::down, Key::down, Key::down, Key::down,
                                 Key::down, Key::up, Key::enter}),
         .chosen = "learn sounds",
         .said = {"start game", "instructions", "donate", "credits", "learn sounds", "exit_game",
                  "learn sounds"},
         .music = on(9)},
        {.name = "keys_without_a_task_and_other_events_do_nothing",
         .options = entries,
         .arrivals = {{press(Key::other)},
                      {non_key_event()},
                      {press(Key::space)},
                      {press(Key::left)},
                      {press(Key::right)},
                      {press(Key::digit_2)},
                      {press(Key::c)},
                      {press(Key::t)},
                      {press(Key::enter)}},
         .chosen = "start game",
         .said = {"start game"},
         .music = on(9)},
        {.name = "events_queued_behind_the_first_are_discarded",
         .options = entries,
         .arrivals = {{press(Key::down), press(Key::down), press(Key::down)},
                      {non_key_event(), press(Key::enter)},
                      {press(Key::up), press(Key::enter)},
                      {press(Key::enter)}},
         .chosen = "start game",
         .said = {"start game", "instructions", "start game"},
         .music = on(4),
         .discarded = 4},
        {.name = "donate_pauses_the_music_until_the_cursor_moves_up",
         .options = entries,
         .arrivals = one_by_one({Key::down, Key::down, Key::enter, Key::up, Key::up, Key::enter}),
         .chosen = "start game",
         .said = {"start game", "instructions", "donate", "donate", "instructions", "start game"},
         .music = {"playing", "playing", "playing", "paused", "playing", "playing"},
         .donations = 1},
        {.name = "donate_pauses_the_music_until_the_cursor_moves_down",
         .options = entries,
         .arrivals = one_by_one({Key::down, Key::down, Key::enter, Key::enter, Key::down, Key::down,
                                 Key::enter}),
         .chosen = "learn sounds",
         .said = {"start game", "instructions", "donate", "donate", "donate", "credits",
                  "learn sounds"},
         .music = {"playing", "playing", "playing", "paused", "paused", "playing", "playing"},
         .donations = 2},
        {.name = "events_queued_behind_an_action_are_kept",
         .options = entries,
         .arrivals = {{press(Key::down)},
                      {press(Key::down)},
                      {press(Key::enter), press(Key::up), press(Key::enter)},
                      {press(Key::up)},
                      {press(Key::enter)}},
         .chosen = "start game",
         .said = {"start game", "instructions", "donate", "donate", "instructions", "start game"},
         .music = {"playing", "playing", "playing", "paused", "playing", "playing"},
         .discarded = 1,
         .donations = 1},
        {.name = "up_at_the_top_leaves_paused_music_paused",
         .options = {"donate", "start game"},
         .arrivals = one_by_one({Key::enter, Key::up, Key::up, Key::down, Key::enter}),
         .chosen = "start game",
         .said = {"donate", "donate", "start game"},
         .music = {"playing", "paused", "paused", "paused", "playing"},
         .donations = 1},
        {.name = "down_at_the_end_leaves_paused_music_paused",
         .options = {"start game", "donate"},
         .arrivals = one_by_one({Key::down, Key::enter, Key::down, Key::down, Key::up, Key::enter}),
         .chosen = "start game",
         .said = {"start game", "donate", "donate", "start game"},
         .music = {"playing", "playing", "paused", "paused", "paused", "playing"},
         .donations = 1},
        {.name = "moving_onto_donate_leaves_paused_music_paused",
         .options = {"donate", "donate", "learn sounds"},
         .arrivals = one_by_one({Key::enter, Key::down, Key::up, Key::down, Key::down, Key::enter}),
         .chosen = "learn sounds",
         .said = {"donate", "donate", "donate", "donate", "donate", "learn sounds"},
         .music = {"playing", "paused", "paused", "paused", "paused", "playing"},
         .donations = 1},
        {.name = "moving_onto_donate_leaves_playing_music_playing",
         .options = entries,
         .arrivals = one_by_one({Key::down, Key::down, Key::down, Key::up, Key::up, Key::up,
                                 Key::enter}),
         .chosen = "start game",
         .said = {"start game", "instructions", "donate", "credits", "donate", "instructions",
                  "start game"},
         .music = on(7)},
        {.name = "instructions_open_the_reader_and_come_back",
         .options = entries,
         .arrivals = one_by_one({Key::down, Key::enter, Key::escape, Key::up, Key::enter}),
         .chosen = "start game",
         .said = {"start game", "instructions", help, "instructions", "start game"},
         .music = on(5)},
        {.name = "credits_open_the_reader_and_come_back",
         .options = entries,
         .arrivals = one_by_one({Key::down, Key::down, Key::down, Key::enter, Key::escape,
                                 Key::down, Key::enter}),
         .chosen = "learn sounds",
         .said = {"start game", "instructions", "donate", "credits", help, "credits",
                  "learn sounds"},
         .music = on(7)},
        {.name = "entry_without_an_action_is_handed_back",
         .options = {"Start Game", "credits "},
         .arrivals = one_by_one({Key::down, Key::enter}),
         .chosen = "credits ",
         .said = {"Start Game", "credits "},
         .music = on(2)},
    }),
    test_support::case_name<MenuCase>);

TEST_F(MenuTest, MenuStartsItsMusicAtThreeQuartersVolume) {
  Mix_VolumeMusic(10);
  feed_events(one_by_one({Key::enter}));
  EXPECT_EQ(lib::game_menu(entries), "start game");
  EXPECT_EQ(test_support::music_now(), "playing");
  EXPECT_EQ(Mix_VolumeMusic(-1), 96);
}

TEST_F(MenuTest, WithoutTheMusicFileTheMenuWorksSilently) {
  fs::remove(lib::detail::menu_music_file);
  const auto feed = feed_events(one_by_one(
      {Key::down, Key::down, Key::enter, Key::down, Key::up, Key::up, Key::up, Key::enter}));
  EXPECT_EQ(lib::game_menu(entries), "start game");
  EXPECT_EQ(speech->said, (Lines{"start game", "instructions", "donate", "donate", "credits",
                                 "donate", "instructions", "start game"}));
  EXPECT_EQ(feed.log->music, Lines(8, "off"));
  EXPECT_EQ(opened, Lines{lib::donation_url()});
  EXPECT_EQ(test_support::music_now(), "off");
}

// Windows keeps a file that is open, as the music's is, from being removed.
#ifndef _WIN32
TEST_F(MenuTest, LaterMenuResumesTheMusicInsteadOfRestartingIt) {
  feed_events(one_by_one({Key::enter}));
  ASSERT_EQ(lib::game_menu(entries), "start game");
  // The game pauses the music; a restart could not find the file any more.
  lib::platform::pause_music();
  fs::remove(lib::detail::menu_music_file);
  const auto feed =
      feed_events(one_by_one({Key::down, Key::down, Key::down, Key::down, Key::enter}));
  EXPECT_EQ(lib::game_menu(entries), "learn sounds");
  EXPECT_EQ(feed.log->music, on(5));
  EXPECT_EQ(test_support::music_now(), "playing");
}
#endif

TEST_F(MenuTest, NoEntriesIsAnError) {
  feed_events(one_by_one({Key::enter}));
  EXPECT_THROW(lib::game_menu(Lines{}), std::invalid_argument);
  EXPECT_TRUE(speech->said.empty());
}

TEST_F(MenuTest, ExitGameEntryShutsDownAndIsHandedBack) {
  feed_events(one_by_one({Key::down, Key::down, Key::down, Key::down, Key::down, Key::enter}));
  EXPECT_EQ(lib::game_menu(entries), "exit_game");
  EXPECT_EQ(speech->said, entries);
  EXPECT_TRUE(fakes.braille->closed);
  EXPECT_EQ(SDL_WasInit(0), 0U);
  EXPECT_FALSE(lib::platform::music_started());
}

TEST_F(MenuTest, EscapeEndsTheProgramFromInsideTheMenu) {
  feed_events(one_by_one({Key::down, Key::escape}));
  std::optional<int> status;
  try {
    lib::game_menu(entries);
  } catch (const lib::ExitRequest& request) {
    status = request.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(speech->said, (Lines{"start game", "instructions"}));
  EXPECT_EQ(SDL_WasInit(0), 0U);
  EXPECT_FALSE(lib::platform::music_started());
}

TEST_F(MenuTest, LauncherThatFailsIsReportedWhenTheMenuWaitsAgain) {
  const lib::detail::ScopedServices failingBrowser(test_support::services_with(
      [](auto& services) { services.browser = [](const std::string&) { return false; }; }));
  feed_events(one_by_one({Key::down, Key::down, Key::enter, Key::up, Key::up, Key::enter}));
  const CapturedStderr errors;
  EXPECT_EQ(lib::game_menu(entries), "start game");
  const std::string failure = "Could not open the web browser.";
  EXPECT_EQ(speech->said, (Lines{"start game", "instructions", "donate", "donate", failure,
                                 "instructions", "start game"}));
  EXPECT_EQ(errors.captured.str(), failure + "\n");
}

struct FailingBrowser {
  const char* name;
  std::function<bool(const std::string&)> opener;
  bool reported;  // on standard error
};

struct FailingActions : MenuTest, testing::WithParamInterface<FailingBrowser> {};

TEST_P(FailingActions, HandTheEntryBack) {
  const lib::detail::ScopedServices failingBrowser(
      test_support::services_with([](auto& services) { services.browser = GetParam().opener; }));
  feed_events(one_by_one({Key::down, Key::down, Key::enter}));
  const CapturedStderr errors;
  EXPECT_EQ(lib::game_menu(entries), "donate");
  EXPECT_EQ(speech->said, (Lines{"start game", "instructions", "donate"}));
  EXPECT_EQ(errors.captured.str().empty(), !GetParam().reported) << errors.captured.str();
}

INSTANTIATE_TEST_SUITE_P(
    Menu, FailingActions,
    testing::ValuesIn(std::vector<FailingBrowser>{
        {"standard_exception",
         [](const std::string&) -> bool { throw std::runtime_error("no web browser"); }, true},
        {"anything_else_thrown", [](const std::string&) -> bool { throw 42; }, true},
        {"end_of_program", [](const std::string&) -> bool { throw lib::ExitRequest{0}; }, false},
    }),
    test_support::case_name<FailingBrowser>);

// ---- The sound browser ----

struct LearnSoundsTest : MenuTest {
  void SetUp() override {
    MenuTest::SetUp();
    for (const char* name :
         {"Flip.OGG", "x.ogg.bak", "win.wav", "Music_Menu.wav", "GAME-INTRO.ogg"}) {
      test_support::write_tone_wav(fs::path("sounds") / name, 10.0);
    }
    test_support::write_file("sounds/readme.txt", "not a sound");
    fs::create_directory("sounds/folder.wav");
    bank = lib::detail::load_sound_bank(lib::detail::sounds_directory);
    // Added after the bank was built: listed, but not in it.
    test_support::write_tone_wav("sounds/late.wav", 10.0);
    ASSERT_TRUE(lib::platform::start_music(lib::detail::menu_music_file, 96));
  }
  void TearDown() override {
    // The sounds go while the mixer that plays them is still open.
    bank.clear();
    MenuTest::TearDown();
  }

  // The learnable files in the directory's own order, and the names spoken.
  static Lines listing() {
    static const std::set<std::string> hidden{"music_menu.ogg", "Music_Menu.wav", "GAME-INTRO.ogg"};
    Lines files;
    for (const auto& file : lib::detail::list_sound_files(lib::detail::sounds_directory)) {
      if (!hidden.contains(file)) {
        files.push_back(file);
      }
    }
    return files;
  }
  static std::string spoken(const std::string& file) {
    static const std::map<std::string, std::string> names{{"Flip.OGG", "Flip"},
                                                          {"x.ogg.bak", "x.ogg"},
                                                          {"win.wav", "win"},
                                                          {"late.wav", "late"},
                                                          {"win.ogg.bak", "win.ogg"}};
    return names.at(file);
  }
  // Where `file` comes in the listing: the Down presses that reach it.
  static std::size_t place_of(const std::string& file) {
    const Lines files = listing();
    const auto place = std::find(files.begin(), files.end(), file);
    if (place == files.end()) {
      throw std::logic_error(file + " is not listed");
    }
    return static_cast<std::size_t>(place - files.begin());
  }
  static Lines spoken_listing() {
    Lines names;
    for (const auto& file : listing()) {
      names.push_back(spoken(file));
    }
    return names;
  }

  lib::SoundBank bank;
};

TEST_F(LearnSoundsTest, SpeaksEachLearnableSoundInListingOrder) {
  const Lines names = spoken_listing();
  ASSERT_EQ(names.size(), 4U);
  std::vector<Key> keys{Key::up};
  keys.insert(keys.end(), names.size(), Key::down);  // the last one stays
  keys.push_back(Key::escape);
  const auto feed = feed_events(one_by_one(keys), bank);
  EXPECT_EQ(lib::learn_sounds(bank), "menu");
  EXPECT_EQ(speech->said, names);
  EXPECT_EQ(test_support::shown_texts(*fakes.braille), names);
  EXPECT_EQ(feed.log->music, Lines(keys.size(), "paused"));
  EXPECT_EQ(feed.log->playing, Lines(keys.size(), ""));
}

TEST_F(LearnSoundsTest, ListsTheDirectoryAfreshEachTime) {
  const Lines before = spoken_listing();
  feed_events(one_by_one({Key::down, Key::down, Key::down, Key::escape}));
  ASSERT_EQ(lib::learn_sounds(bank), "menu");
  EXPECT_EQ(speech->said, before);
  fs::remove("sounds/late.wav");
  fs::rename("sounds/win.wav", "sounds/win.ogg.bak");
  const Lines after = spoken_listing();
  ASSERT_EQ(after.size(), 3U);
  ASSERT_NE(std::find(after.begin(), after.end(), "win.ogg"), after.end());
  speech->said.clear();
  feed_events(one_by_one({Key::down, Key::down, Key::escape}));
  EXPECT_EQ(lib::learn_sounds(bank), "menu");
  EXPECT_EQ(speech->said, after);
}

struct EnterCase {
  const char* name;
  std::string file;
  Lines saidOnEnter;   // after the file's own name
  std::string played;  // bank sounds playing after one Enter
};

struct EnterOnASound : LearnSoundsTest, testing::WithParamInterface<EnterCase> {};

TEST_P(EnterOnASound, PlaysItOrSaysItCannot) {
  const std::size_t at = place_of(GetParam().file);
  std::vector<Key> keys(at, Key::down);
  keys.push_back(Key::enter);
  keys.push_back(Key::escape);
  const auto feed = feed_events(one_by_one(keys), bank);
  EXPECT_EQ(lib::learn_sounds(bank), "menu");
  const Lines names = spoken_listing();
  Lines said(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  said.insert(said.end(), GetParam().saidOnEnter.begin(), GetParam().saidOnEnter.end());
  EXPECT_EQ(speech->said, said);
  EXPECT_EQ(feed.log->playing.back(), GetParam().played);
  EXPECT_EQ(test_support::music_now(), "paused");
}

INSTANTIATE_TEST_SUITE_P(
    LearnSounds, EnterOnASound,
    testing::ValuesIn(std::vector<EnterCase>{
        {"extension_in_capitals_plays_the_key_with_its_case", "Flip.OGG", {}, "Flip"},
        {"wav_plays", "win.wav", {}, "win"},
        {"spoken_name_keeps_the_second_extension_which_the_bank_does_not_hold",
         "x.ogg.bak",
         {could_not_play, "x.ogg"},
         ""},
        {"file_added_after_the_bank", "late.wav", {could_not_play, "late"}, ""},
    }),
    test_support::case_name<EnterCase>);

TEST_F(LearnSoundsTest, EnterTwiceLayersTheSoundOnAnotherChannel) {
  const std::size_t at = place_of("win.wav");
  std::vector<Key> keys(at, Key::down);
  keys.insert(keys.end(), {Key::enter, Key::enter, Key::escape});
  const auto feed = feed_events(one_by_one(keys), bank);
  EXPECT_EQ(lib::learn_sounds(bank), "menu");
  EXPECT_EQ(speech->said.size(), at + 1);
  EXPECT_EQ(Lines(feed.log->playing.end() - 2, feed.log->playing.end()), (Lines{"win", "win+win"}));
}

struct EmptyBrowser {
  const char* name;
  std::function<void()> prepare;
};

struct NothingToLearn : MenuTest, testing::WithParamInterface<EmptyBrowser> {};

TEST_P(NothingToLearn, SaysSoAndWaitsForEscape) {
  ASSERT_TRUE(lib::platform::start_music(lib::detail::menu_music_file, 96));
  GetParam().prepare();
  const lib::SoundBank bank;
  const auto feed = feed_events(
      one_by_one({Key::enter, Key::down, Key::up, Key::space, Key::other, Key::escape}));
  EXPECT_EQ(lib::learn_sounds(bank), "menu");
  ASSERT_EQ(speech->said.size(), 1U);
  EXPECT_FALSE(speech->said.front().empty());
  EXPECT_EQ(feed.log->music, Lines(6, "paused"));
}

const std::vector<EmptyBrowser> empty_browsers{
    {"only_intro_and_music",
     [] {
       test_support::write_tone_wav("sounds/game-intro.wav", 0.1);
       test_support::write_tone_wav("sounds/MUSIC_MENU.WAV", 0.1);
     }},
// Windows keeps a file that is open, as the music's is, from being removed.
#ifndef _WIN32
    {"missing_directory", [] { fs::remove_all("sounds"); }},
#endif
};

INSTANTIATE_TEST_SUITE_P(LearnSounds, NothingToLearn, testing::ValuesIn(empty_browsers),
                         test_support::case_name<EmptyBrowser>);

}  // namespace
