// SPDX-License-Identifier: GPL-3.0-or-later
// The screen-reader output: which voice it takes, and where a text goes when
// the voice in use stops speaking. Under Wine, NVDA is the stand-in client
// beside this program, JAWS is absent and SAPI 5 a stub that speaks nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <liborvellegames/platform/system_speech.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../support/test_support.hpp"
#include "dynamic_library.hpp"
#include "screen_reader.hpp"
#include "speech.hpp"
#include "speech_standin.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace platform = liborvellegames::platform;
using speech_windows::lines_of;
using speech_windows::StandInNvda;

// What the voices of a test were told, "<voice>: <text>".
using Said = std::vector<std::string>;

// A voice of the test's own: it opens when `opens`, and speaks while
// `speaks` holds, noting each text it takes.
platform::ScreenReaderVoice fake_voice(const std::string& name, bool opens,
                                       const std::shared_ptr<bool>& speaks,
                                       const std::shared_ptr<Said>& said) {
  return {name, [=](std::string& whyNot) -> std::optional<platform::SpeechBackend> {
            if (!opens) {
              whyNot = "it is not here";
              return std::nullopt;
            }
            return platform::SpeechBackend{.say =
                                               [=](const std::string& text, bool /*interrupt*/) {
                                                 if (*speaks) {
                                                   said->push_back(name + ": " + text);
                                                 }
                                                 return *speaks;
                                               },
                                           .sayAndWait =
                                               [=](const std::string& text, double /*maxSeconds*/) {
                                                 if (*speaks) {
                                                   said->push_back(name + " waited: " + text);
                                                 }
                                               },
                                           .cancel = {},
                                           .close = [=] { said->push_back(name + " closed"); },
                                           .mute = [=] { return !*speaks; }};
          }};
}

platform::ScreenReaderVoice nvda_beside_program() {
  return platform::screen_reader_voices().front();
}

TEST(ScreenReaderTest, UnderWineEveryVoiceIsPassedOverInTurnAndNoneIsLeft) {
  const StandInNvda nvda("no");

  testing::internal::CaptureStderr();
  const auto backend = platform::system_speech_services().front().open();
  const auto errors = lines_of(testing::internal::GetCapturedStderr());

  EXPECT_FALSE(backend);
  ASSERT_EQ(errors.size(), 3U);
  EXPECT_EQ(errors[0], "NVDA is passed over: it is not running");
  // Wine registers no JAWS object, and its SAPI 5 voice answers "not implemented".
  EXPECT_EQ(errors[1].rfind("JAWS is passed over: its automation object FreedomSci.JawsApi is "
                            "not registered (error 0x",
                            0),
            0U)
      << errors[1];
  EXPECT_EQ(errors[2], "SAPI 5 is passed over: it does not speak here (error 0x80004001)");
}

TEST(ScreenReaderTest, WithNoVoiceAtAllTheGameSaysSoAndEnds) {
  const StandInNvda nvda("no");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::optional<int> status;
  try {
    lib::initialize_library();
  } catch (const lib::ExitRequest& request) {
    status = request.status;
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, "No other speech providers found.\n");
}

TEST(ScreenReaderTest, TheGameSpeaksThroughNvdaEachTextCuttingOffTheOneBefore) {
  const StandInNvda nvda("yes");
  testing::internal::CaptureStderr();
  lib::initialize_library();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(lib::speech_provider(), lib::SpeechProvider::screen_reader);

  lib::speak("start game");
  lib::speak("instructions", false);
  lib::speak_and_wait("last words", 5.0);
  liborvellegames::detail::close_speech();

  EXPECT_EQ(nvda.calls(), (std::vector<std::string>{
                              "testIfRunning 0",
                              "cancelSpeech 0",
                              "speakText 0 start game",
                              "brailleMessage 0 start game",
                              "cancelSpeech 0",
                              "speakText 0 instructions",
                              "brailleMessage 0 instructions",
                              "cancelSpeech 0",
                              "speakText 0 last words",
                              "brailleMessage 0 last words",
                          }));
}

TEST(ScreenReaderTest, TakesTheFirstVoiceThatOpensAndClosesItAtTheEnd) {
  const auto said = std::make_shared<Said>();
  const auto speaks = std::make_shared<bool>(true);

  testing::internal::CaptureStderr();
  const auto backend = platform::open_screen_reader({fake_voice("absent", false, speaks, said),
                                                     fake_voice("first", true, speaks, said),
                                                     fake_voice("second", true, speaks, said)});
  const auto errors = lines_of(testing::internal::GetCapturedStderr());
  ASSERT_TRUE(backend);
  backend->say("hello", true);
  backend->sayAndWait("goodbye", 1.0);
  backend->close();

  EXPECT_EQ(errors, (std::vector<std::string>{"absent is passed over: it is not here",
                                              "Speech goes through first."}));
  EXPECT_EQ(*said, (Said{"first: hello", "first waited: goodbye", "first closed"}));
}

TEST(ScreenReaderTest, WhenNvdaQuitsItsTextGoesToTheNextVoiceThatSpeaks) {
  const StandInNvda nvda("1");
  const auto said = std::make_shared<Said>();
  const auto silent = std::make_shared<bool>(false);
  const auto speaks = std::make_shared<bool>(true);
  testing::internal::CaptureStderr();
  const auto backend = platform::open_screen_reader(
      {nvda_beside_program(), fake_voice("mute", true, silent, said),
       fake_voice("absent", false, speaks, said), fake_voice("spare", true, speaks, said)});
  ASSERT_TRUE(backend);

  EXPECT_TRUE(backend->say("one", true));
  EXPECT_TRUE(backend->say("two", true));
  EXPECT_TRUE(backend->say("three", true));

  EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()),
            (std::vector<std::string>{"Speech goes through NVDA.",
                                      "NVDA stopped speaking; speech goes through spare."}));
  EXPECT_EQ(*said, (Said{"mute closed", "spare: two", "spare: three"}));
  const auto calls = nvda.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "speakText 0 one"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "speakText 1717 two"), 1);
  EXPECT_EQ(calls.back(), "speakText 1717 two");
}

TEST(ScreenReaderTest, AVoiceThatFailsWhileWaitedForHandsTheTextOn) {
  const auto said = std::make_shared<Said>();
  const auto firstSpeaks = std::make_shared<bool>(true);
  const auto speaks = std::make_shared<bool>(true);
  testing::internal::CaptureStderr();
  const auto backend = platform::open_screen_reader(
      {fake_voice("first", true, firstSpeaks, said), fake_voice("second", true, speaks, said)});
  ASSERT_TRUE(backend);

  *firstSpeaks = false;
  backend->sayAndWait("last words", 1.0);

  EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()),
            (std::vector<std::string>{"Speech goes through first.",
                                      "first stopped speaking; speech goes through second."}));
  EXPECT_EQ(*said, (Said{"first closed", "second waited: last words"}));
}

// Under Wine nothing stands behind NVDA: the game goes on without a voice,
// says so once, and tries every voice again at each text, so NVDA speaks
// again as soon as it is back.
TEST(ScreenReaderTest, WithNoOtherVoiceTheGameGoesOnSilentAndNvdaSpeaksAgainWhenBack) {
  StandInNvda nvda("1");
  testing::internal::CaptureStderr();
  const auto backend = platform::open_screen_reader(platform::screen_reader_voices());
  ASSERT_TRUE(backend);

  EXPECT_TRUE(backend->say("one", true));
  EXPECT_FALSE(backend->say("two", true));
  EXPECT_FALSE(backend->say("three", true));
  backend->sayAndWait("four", 1.0);
  backend->cancel();
  nvda.set_running("yes");
  EXPECT_TRUE(backend->say("five", true));

  EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()),
            (std::vector<std::string>{"Speech goes through NVDA.",
                                      "NVDA stopped speaking, and no other voice speaks; each next "
                                      "text tries them all again.",
                                      "Speech goes through NVDA again."}));
  const auto calls = nvda.calls();
  ASSERT_GE(calls.size(), 3U);
  EXPECT_EQ(
      std::vector<std::string>(calls.end() - 3, calls.end()),
      (std::vector<std::string>{"cancelSpeech 0", "speakText 0 five", "brailleMessage 0 five"}));
}

}  // namespace
