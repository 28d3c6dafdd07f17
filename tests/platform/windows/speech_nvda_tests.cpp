// SPDX-License-Identifier: GPL-3.0-or-later
// NVDA through its controller client: the stand-in client beside this
// program plays NVDA and writes down every call.
#include <gtest/gtest.h>

#include <liborvellegames/platform/system_speech.hpp>
#include <string>
#include <vector>

#include "../../support/test_support.hpp"
#include "dynamic_library.hpp"
#include "screen_reader.hpp"
#include "speech_standin.hpp"

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;
using speech_windows::StandInNvda;

TEST(NvdaTest, TheClientIsLookedForBesideTheProgramNotInTheWorkingDirectory) {
  const test_support::ScratchDirectory elsewhere;
  const test_support::WorkingDirectory inElsewhere{elsewhere.path};

  const std::filesystem::path folder = platform::program_folder();

  EXPECT_TRUE(std::filesystem::exists(folder / "nvdaControllerClient64.dll")) << folder;
  EXPECT_FALSE(std::filesystem::equivalent(folder, std::filesystem::current_path()));
  const StandInNvda nvda("yes");
  std::string whyNot;
  EXPECT_TRUE(platform::system_voices().front().open(whyNot)) << whyNot;
}

TEST(NvdaTest, IsTheSystemsFirstVoiceBeforeJawsAndSapi) {
  std::vector<std::string> names;
  for (const auto& voice : platform::system_voices()) {
    names.push_back(voice.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"NVDA", "JAWS", "SAPI 5"}));
}

TEST(NvdaTest, IsReadyWhileNvdaRuns) {
  StandInNvda nvda("yes");
  std::string whyNot;
  const auto backend = platform::open_nvda(platform::program_folder(), whyNot);
  ASSERT_TRUE(backend) << whyNot;

  const bool runningAtFirst = backend->ready();
  nvda.set_running("no");
  const bool afterItQuit = backend->ready();
  nvda.set_running("yes");

  EXPECT_TRUE(runningAtFirst);
  EXPECT_FALSE(afterItQuit);
  EXPECT_TRUE(backend->ready());
}

TEST(NvdaTest, EveryTextCutsOffTheOneBeforeAndGoesToTheBrailleDisplayToo) {
  const StandInNvda nvda("yes");
  std::string whyNot;
  const auto backend = platform::open_nvda(platform::program_folder(), whyNot);
  ASSERT_TRUE(backend) << whyNot;

  // A screen reader's output cuts off the speech in progress whatever it is told.
  EXPECT_TRUE(backend->say("start game", true));
  EXPECT_TRUE(backend->say("instructions", false));
  backend->cancel();

  EXPECT_EQ(nvda.calls(), (std::vector<std::string>{
                              "testIfRunning 0",
                              "cancelSpeech 0",
                              "speakText 0 start game",
                              "brailleMessage 0 start game",
                              "cancelSpeech 0",
                              "speakText 0 instructions",
                              "brailleMessage 0 instructions",
                              "cancelSpeech 0",
                          }));
}

struct TextCase {
  const char* name;
  std::string text;
  // As the stand-in writes it down.
  std::string logged;
};

class NvdaTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NvdaTextTest, ArrivesWhole) {
  const StandInNvda nvda("yes");
  std::string whyNot;
  const auto backend = platform::open_nvda(platform::program_folder(), whyNot);
  ASSERT_TRUE(backend) << whyNot;

  EXPECT_TRUE(backend->say(GetParam().text, true));

  const auto calls = nvda.calls();
  ASSERT_EQ(calls.size(), 4U);
  EXPECT_EQ(calls[2], "speakText 0 " + GetParam().logged);
  EXPECT_EQ(calls[3], "brailleMessage 0 " + GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NvdaTextTest,
    ::testing::Values(TextCase{"Latin", "Grüße, señor, ça va", "Grüße, señor, ça va"},
                      TextCase{"OtherScripts", "Слава, 日本語, عربى", "Слава, 日本語, عربى"},
                      // Each of these is two UTF-16 units.
                      TextCase{"BeyondTheBasicPlane", "dice 🎲 and 𝄞", "dice 🎲 and 𝄞"},
                      TextCase{"LinesOfAFile", "line one\nline two\r\nline three\\",
                               "line one\\nline two\\r\\nline three\\\\"}),
    test_support::case_name<TextCase>);

struct AbsentCase {
  const char* name;
  // Where the client is looked for: the program's folder or an empty one.
  bool besideProgram;
  std::string running;
  std::string whyNot;
};

class NvdaAbsentTest : public ::testing::TestWithParam<AbsentCase> {};

TEST_P(NvdaAbsentTest, IsPassedOverSayingWhy) {
  const StandInNvda nvda(GetParam().running);
  const test_support::ScratchDirectory empty;
  std::string whyNot;

  const auto backend = platform::open_nvda(
      GetParam().besideProgram ? platform::program_folder() : empty.path, whyNot);

  EXPECT_FALSE(backend);
  EXPECT_NE(whyNot.find(GetParam().whyNot), std::string::npos) << whyNot;
}

INSTANTIATE_TEST_SUITE_P(
    Absences, NvdaAbsentTest,
    ::testing::Values(AbsentCase{"NotRunning", true, "no", "it is not running"},
                      AbsentCase{"QuitBeforeTheGameBegan", true, "0", "it is not running"},
                      AbsentCase{"NoClientInTheFolder", false, "yes",
                                 "nvdaControllerClient64.dll cannot be loaded: "}),
    test_support::case_name<AbsentCase>);

}  // namespace
