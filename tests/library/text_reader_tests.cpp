// SPDX-License-Identifier: GPL-3.0-or-later
// The text reader, instructions and credits, driven by scripted keys
// through the event layer, with the speech recorded and the real SDL
// clipboard of the dummy video driver.
#include <SDL.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>

#include "../support/test_support.hpp"
#include "settings.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace fs = std::filesystem;
using lib::Key;
using test_support::non_key_event;
using test_support::press;
using Lines = std::vector<std::string>;

const std::string help(lib::help_line);
const std::string end_of_text = "End of text.";
const std::string copied_all = "Copied entire message to the clipboard.";
const std::string copy_failed = "Failed to copy the text to the clipboard.";
const std::string instructions_missing = "Instructions file is missing.";
const std::string credits_missing = "Credits file is missing.";
const std::string header = "Pivotrix: brought to you by Harrowmere";
const std::string untouched = "on the clipboard before the reader";

std::string copied(const std::string& line) { return "Copied " + line + " to the clipboard."; }

std::string clipboard() {
  char* text = SDL_GetClipboardText();
  std::string content(text);
  SDL_free(text);
  return content;
}

// ---- The reader ----

struct TextReaderTest : test_support::SdlTest {
  void SetUp() override {
    SdlTest::SetUp();
    lib::detail::set_settings_state({}, "Pivotrix");
    SDL_SetClipboardText(untouched.c_str());
  }

  // The reader copies to the real clipboard of SDL's dummy video driver.
  lib::detail::ScopedServices realClipboard{test_support::services_with(
      [](auto& services) { services.clipboard = lib::detail::real_services().clipboard; })};
  test_support::ScratchDirectory scratch;
  test_support::WorkingDirectory inScratch{scratch.path};
  test_support::EnvironmentVariable utf8{"LC_ALL", "C.UTF-8"};
  std::shared_ptr<test_support::SpeechRecord> speech = fakes.speech;
};

TEST_F(TextReaderTest, CallersListKeepsHelpLineAndEnd) {
  Lines text{"first\n"};
  test_support::script_keys({Key::escape});
  lib::display_text(text);
  EXPECT_EQ(text, (Lines{help, "first\n", end_of_text}));
}

struct KeysCase {
  const char* name;
  Lines lines;
  std::vector<Key> keys;  // Escape follows them
  Lines said;
  std::string clipboard = untouched;
};

struct ReaderKeys : TextReaderTest, testing::WithParamInterface<KeysCase> {};

TEST_P(ReaderKeys, SpeaksAndCopies) {
  Lines text = GetParam().lines;
  std::vector<Key> keys = GetParam().keys;
  keys.push_back(Key::escape);
  test_support::script_keys(keys);
  lib::display_text(text);
  EXPECT_EQ(speech->said, GetParam().said);
  // Each line cuts off the one before, so a confirmation cuts off its line.
  EXPECT_EQ(speech->interrupted, std::vector<bool>(speech->said.size(), true));
  EXPECT_EQ(clipboard(), GetParam().clipboard);
}

// The display shows the line under the reader's cursor, also when Space says
// the whole text, and what a copy says.
TEST_F(TextReaderTest, TheDisplayShowsTheCurrentLine) {
  Lines text{"first\n", "second"};
  std::vector<std::string> atEachWait;
  const auto script =
      test_support::script_keys({Key::down, Key::space, Key::down, Key::t, Key::escape});
  script->beforeWait = [&] { atEachWait.push_back(fakes.braille->shown.back().text); };
  lib::display_text(text);
  EXPECT_EQ(atEachWait,
            (Lines{help, "first ", "first ", "second", "Copied entire message to the clipboard."}));
  EXPECT_EQ(fakes.braille->shown.back().cursorCell, 0);
}

const std::string congratulations = "Congratulations! You beat Pivotrix in 3 tries.";
const std::string result_time = "Your time was 0 minutes and 42.5 seconds.";

INSTANTIATE_TEST_SUITE_P(TextReader, ReaderKeys,
                         testing::ValuesIn(std::vector<KeysCase>{
                             {.name = "up_on_help_line_stays",
                              .lines = {"first\n"},
                              .keys = {Key::up},
                              .said = {help, help}},
                             {.name = "down_on_last_line_stays",
                              .lines = {"first\n"},
                              .keys = {Key::down, Key::down, Key::down},
                              .said = {help, "first\n", end_of_text, end_of_text}},
                             {.name = "space_reads_all_but_help_and_stays",
                              .lines = {"first\n", "second"},
                              .keys = {Key::down, Key::space, Key::down},
                              .said = {help, "first\n", "first\n second End of text.", "second"}},
                             {.name = "c_on_help_line",
                              .lines = {"first\n"},
                              .keys = {Key::c},
                              .said = {help, help, copied(help)},
                              .clipboard = help},
                             {.name = "c_on_file_line_keeps_its_end",
                              .lines = {"first\n", "second\n"},
                              .keys = {Key::down, Key::c},
                              .said = {help, "first\n", "first\n", copied("first\n")},
                              .clipboard = "first\n"},
                             {.name = "c_on_last_line",
                              .lines = {"first\n"},
                              .keys = {Key::down, Key::down, Key::c},
                              .said = {help, "first\n", end_of_text, end_of_text,
                                       copied(end_of_text)},
                              .clipboard = end_of_text},
                             {.name = "t_copies_lines_between_help_and_end",
                              .lines = {"first\n", "second\n"},
                              .keys = {Key::down, Key::t},
                              .said = {help, "first\n", "first\n", copied_all},
                              .clipboard = "first\nsecond\n"},
                             {.name = "t_runs_puzzle_results_together",
                              .lines = {congratulations, result_time},
                              .keys = {Key::t},
                              .said = {help, help, copied_all},
                              .clipboard = congratulations + result_time},
                         }),
                         test_support::case_name<KeysCase>);

struct KeyWithoutFunction {
  const char* name;
  SDL_Keycode keycode;
};

struct KeysWithoutFunction : TextReaderTest, testing::WithParamInterface<KeyWithoutFunction> {};

TEST_P(KeysWithoutFunction, SpeakLineAgainAndKeepReading) {
  Lines text{"first\n", "second\n"};
  test_support::script_keys(
      {Key::down, lib::platform::key_from_keycode(GetParam().keycode), Key::down, Key::escape});
  lib::display_text(text);
  EXPECT_EQ(speech->said, (Lines{help, "first\n", "first\n", "second\n"}));
}

INSTANTIATE_TEST_SUITE_P(TextReader, KeysWithoutFunction,
                         testing::ValuesIn(std::vector<KeyWithoutFunction>{
                             {"keypad_enter", SDLK_KP_ENTER},
                             {"shift_alone", SDLK_LSHIFT},
                             {"control_alone", SDLK_RCTRL},
                             {"left", SDLK_LEFT},
                             {"letter", SDLK_a},
                         }),
                         test_support::case_name<KeyWithoutFunction>);

struct ClosingKeys : TextReaderTest, testing::WithParamInterface<Key> {};

TEST_P(ClosingKeys, ReturnSilentlyLeavingQueuedEvents) {
  Lines text{"first\n"};
  const auto script =
      test_support::script_events({{press(GetParam()), press(Key::down), press(Key::t)}});
  lib::display_text(text);
  EXPECT_EQ(speech->said, (Lines{help}));
  EXPECT_EQ(script->queue.size(), 2U);
  EXPECT_EQ(script->discarded, 0);
  EXPECT_EQ(clipboard(), untouched);
}

INSTANTIATE_TEST_SUITE_P(TextReader, ClosingKeys, testing::Values(Key::escape, Key::enter),
                         [](const testing::TestParamInfo<Key>& info) {
                           return info.param == Key::escape ? "escape" : "enter";
                         });

TEST_F(TextReaderTest, EventOtherThanKeyPressOnlyDiscards) {
  Lines text{"first\n"};
  const auto script = test_support::script_events(
      {{non_key_event(), press(Key::t)}, {press(Key::down)}, {press(Key::escape)}});
  lib::display_text(text);
  EXPECT_EQ(speech->said, (Lines{help, "first\n"}));
  EXPECT_EQ(script->discarded, 1);
  EXPECT_EQ(clipboard(), untouched);
}

TEST_F(TextReaderTest, KeysPressedWhileBusyAreDiscarded) {
  Lines text{"first\n", "second\n"};
  const auto script =
      test_support::script_events({{press(Key::down), press(Key::down), press(Key::c)},
                                   {press(Key::down)},
                                   {press(Key::escape)}});
  lib::display_text(text);
  EXPECT_EQ(speech->said, (Lines{help, "first\n", "second\n"}));
  EXPECT_EQ(script->discarded, 2);
  EXPECT_EQ(clipboard(), untouched);
}

struct FailingClipboard {
  const char* name;
  std::function<bool(const std::string&)> writer;
};

struct FailingClipboards : TextReaderTest, testing::WithParamInterface<FailingClipboard> {};

TEST_P(FailingClipboards, ReportFailureAndKeepReading) {
  const lib::detail::ScopedServices failingClipboard(
      test_support::services_with([](auto& services) { services.clipboard = GetParam().writer; }));
  Lines text{"first\n"};
  test_support::script_keys({Key::c, Key::t, Key::down, Key::escape});
  lib::display_text(text);
  EXPECT_EQ(speech->said, (Lines{help, help, copy_failed, help, copy_failed, "first\n"}));
}

INSTANTIATE_TEST_SUITE_P(TextReader, FailingClipboards,
                         testing::ValuesIn(std::vector<FailingClipboard>{
                             {"refuses", [](const std::string&) { return false; }},
                             {"throws",
                              [](const std::string&) -> bool {
                                throw std::runtime_error("clipboard owner vanished");
                              }},
                         }),
                         test_support::case_name<FailingClipboard>);

// ---- Instructions and credits ----

struct FileCase {
  const char* name;
  void (*screen)();
  const char* file;
  std::optional<std::string> bytes;  // nothing: the file is missing
  std::vector<Key> keys;             // Escape follows them
  Lines said;
  std::string clipboard;
  std::string gameName = "Pivotrix";
  std::string maker = "Harrowmere";
};

struct FileScreens : TextReaderTest, testing::WithParamInterface<FileCase> {};

TEST_P(FileScreens, ShowTheFileOrSayItIsMissing) {
  lib::detail::set_settings_state({}, GetParam().gameName);
  lib::set_game_identity({.maker = GetParam().maker, .donationUrl = ""});
  fs::create_directory("files");
  if (GetParam().bytes) {
    test_support::write_file(fs::path("files") / GetParam().file, *GetParam().bytes);
  }
  std::vector<Key> keys = GetParam().keys;
  keys.push_back(Key::escape);
  test_support::script_keys(keys);
  GetParam().screen();
  EXPECT_EQ(speech->said, GetParam().said);
  EXPECT_EQ(clipboard(), GetParam().clipboard);
}

const std::vector<FileCase> file_cases{
    {.name = "instructions_lines",
     .screen = lib::instructions,
     .file = "instructions.txt",
     .bytes = "Line one\nLine two\n",
     .keys = {Key::down, Key::down, Key::t},
     .said = {help, "Line one\n", "Line two\n", "Line two\n", copied_all},
     .clipboard = "Line one\nLine two\n"},
    {.name = "instructions_mixed_line_ends",
     .screen = lib::instructions,
     .file = "instructions.txt",
     .bytes = "a\rb\r\nc\nd",
     .keys = {Key::down, Key::down, Key::down, Key::down, Key::down, Key::t},
     .said = {help, "a\n", "b\n", "c\n", "d", end_of_text, end_of_text, copied_all},
     .clipboard = "a\nb\nc\nd"},
    {.name = "instructions_blank_lines",
     .screen = lib::instructions,
     .file = "instructions.txt",
     .bytes = "top\n\n\r\n\rbottom\n",
     .keys = {Key::down, Key::down, Key::down, Key::down, Key::down, Key::down},
     .said = {help, "top\n", "\n", "\n", "\n", "bottom\n", end_of_text},
     .clipboard = untouched},
    {.name = "instructions_empty",
     .screen = lib::instructions,
     .file = "instructions.txt",
     .bytes = "",
     .keys = {Key::down, Key::t},
     .said = {help, end_of_text, end_of_text, copied_all},
     .clipboard = ""},
    {.name = "instructions_missing",
     .screen = lib::instructions,
     .file = "instructions.txt",
     .bytes = std::nullopt,
     .keys = {Key::down, Key::t, Key::down},
     .said = {help, instructions_missing, instructions_missing, copied_all, end_of_text},
     .clipboard = instructions_missing},
// Windows reads text that is no UTF-8 in its ANSI code page.
#ifndef _WIN32
    {.name = "instructions_undecodable",
     .screen = lib::instructions,
     .file = "instructions.txt",
     .bytes = "ok\n\xff\n",
     .keys = {Key::down, Key::t},
     .said = {help, instructions_missing, instructions_missing, copied_all},
     .clipboard = instructions_missing},
#endif
    {.name = "credits_header_runs_into_first_line",
     .screen = lib::credits,
     .file = "credits.txt",
     .bytes = "Design: Ada\nSound: Bo\n",
     .keys = {Key::down, Key::down, Key::t},
     .said = {help, header, "Design: Ada\n", "Design: Ada\n", copied_all},
     .clipboard = header + "Design: Ada\nSound: Bo\n"},
    {.name = "credits_of_a_game_that_names_no_maker",
     .screen = lib::credits,
     .file = "credits.txt",
     .bytes = "Design: Ada\n",
     .keys = {Key::down, Key::t},
     .said = {help, "Pivotrix", "Pivotrix", copied_all},
     .clipboard = "PivotrixDesign: Ada\n",
     .maker = ""},
    {.name = "credits_empty",
     .screen = lib::credits,
     .file = "credits.txt",
     .bytes = "",
     .keys = {Key::down, Key::t},
     .said = {help, header, header, copied_all},
     .clipboard = header},
    {.name = "credits_missing",
     .screen = lib::credits,
     .file = "credits.txt",
     .bytes = std::nullopt,
     .keys = {Key::down, Key::t, Key::down},
     .said = {help, credits_missing, credits_missing, copied_all, end_of_text},
     .clipboard = credits_missing},
// Windows reads text that is no UTF-8 in its ANSI code page.
#ifndef _WIN32
    {.name = "credits_undecodable",
     .screen = lib::credits,
     .file = "credits.txt",
     .bytes = "Design: \xff\n",
     .keys = {Key::down, Key::t},
     .said = {help, credits_missing, credits_missing, copied_all},
     .clipboard = credits_missing},
#endif
    {.name = "credits_before_start_up_named_the_game",
     .screen = lib::credits,
     .file = "credits.txt",
     .bytes = "Design: Ada\n",
     .keys = {Key::down, Key::t},
     .said = {help, credits_missing, credits_missing, copied_all},
     .clipboard = credits_missing,
     .gameName = ""},
};

INSTANTIATE_TEST_SUITE_P(TextReader, FileScreens, testing::ValuesIn(file_cases),
                         test_support::case_name<FileCase>);

}  // namespace
