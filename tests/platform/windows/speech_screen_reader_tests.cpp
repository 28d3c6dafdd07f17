// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows voices under the speech policy: which one the game takes, and
// how the player's screen reader is taken back. Under Wine, NVDA is the
// stand-in client beside this program, JAWS is absent and SAPI 5 is turned
// off (tests/CMakeLists.txt), as on a Windows without it.
#include <gtest/gtest.h>

#include <liborvellegames/platform/system_speech.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../support/test_support.hpp"
#include "speech.hpp"
#include "speech_standin.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
using speech_windows::lines_of;
using speech_windows::StandInNvda;

TEST(ScreenReaderTest, UnderWineEveryVoiceIsPassedOverInTurnAndNoneIsLeft) {
  const test_support::Fakes fakes;
  const StandInNvda nvda("no");

  testing::internal::CaptureStderr();
  const auto chosen = detail::choose_speech_provider(platform::system_voices());
  const auto errors = lines_of(testing::internal::GetCapturedStderr());

  EXPECT_FALSE(chosen);
  ASSERT_EQ(errors.size(), 3U);
  EXPECT_EQ(errors[0], "NVDA is passed over: it is not running");
  // Wine registers no JAWS object, and with its SAPI 5 off no voice object either.
  EXPECT_EQ(errors[1].rfind("JAWS is passed over: its automation object FreedomSci.JawsApi is "
                            "not registered (error 0x",
                            0),
            0U)
      << errors[1];
  EXPECT_EQ(errors[2], "SAPI 5 is passed over: it has no voice here (error 0x80040154)");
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

// NVDA is asked whether it runs before each text: one local call.
TEST(ScreenReaderTest, TheGameSpeaksThroughNvdaEachTextCuttingOffTheOneBefore) {
  const StandInNvda nvda("yes");
  testing::internal::CaptureStderr();
  lib::initialize_library();
  const auto errors = lines_of(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lib::speech_provider(), lib::SpeechProvider::screen_reader);

  lib::speak("start game");
  lib::speak("instructions", false);
  lib::speak_and_wait("last words", 5.0);
  detail::close_speech();

  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "Speech goes through NVDA.");
  EXPECT_EQ(nvda.calls(), (std::vector<std::string>{
                              "testIfRunning 0",
                              "testIfRunning 0",
                              "cancelSpeech 0",
                              "speakText 0 start game",
                              "brailleMessage 0 start game",
                              "testIfRunning 0",
                              "cancelSpeech 0",
                              "speakText 0 instructions",
                              "brailleMessage 0 instructions",
                              "testIfRunning 0",
                              "cancelSpeech 0",
                              "speakText 0 last words",
                              "brailleMessage 0 last words",
                          }));
}

// With SAPI 5 off, a voice of the test's own stands behind NVDA in its
// place.
class NvdaTakenBackTest : public ::testing::Test {
 protected:
  test_support::Fakes fakes;
  StandInNvda nvda{"yes"};
  std::vector<std::string> spare;

  void choose() {
    const platform::Voice spareVoice{
        "the spare voice", lib::SpeechProvider::screen_reader,
        [this](std::string&) -> std::optional<platform::SpeechBackend> {
          return platform::SpeechBackend{.say =
                                             [this](const std::string& text, bool) {
                                               spare.push_back(text);
                                               return true;
                                             },
                                         .sayAndWait = {},
                                         .cancel = [this] { spare.emplace_back("cancelled"); },
                                         .close = {},
                                         .mute = {},
                                         .ready = {},
                                         .withdraw = {}};
        }};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(detail::choose_speech_provider({platform::system_voices().front(), spareVoice}));
    detail::open_reserve_voices();
    testing::internal::GetCapturedStderr();
  }

  std::vector<std::string> spoken_by_nvda() const {
    std::vector<std::string> spoken;
    for (const auto& call : nvda.calls()) {
      if (call.starts_with("speakText 0 ")) {
        spoken.push_back(call.substr(12));
      }
    }
    return spoken;
  }
};

TEST_F(NvdaTakenBackTest, NvdaThatQuitsAndComesBackSpeaksTheNextTextAgain) {
  choose();
  testing::internal::CaptureStderr();

  lib::speak("one");
  nvda.set_running("no");
  lib::speak("two");
  lib::speak("three");
  nvda.set_running("yes");
  lib::speak("four");
  const auto errors = lines_of(testing::internal::GetCapturedStderr());

  EXPECT_EQ(spoken_by_nvda(), (std::vector<std::string>{"one", "four"}));
  EXPECT_EQ(spare,
            (std::vector<std::string>{"NVDA does not speak here; the spare voice takes over.\ntwo",
                                      "three", "cancelled"}));
  EXPECT_EQ(errors,
            (std::vector<std::string>{"NVDA does not speak here; the spare voice takes over.",
                                      "NVDA speaks again."}));
  detail::close_speech();
}

}  // namespace
