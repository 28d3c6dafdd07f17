// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "speech.hpp"

#ifndef _WIN32
#include "../support/scripted_daemon.hpp"
#include "speech_dispatcher_client.hpp"
#endif

namespace {

using test_support::PrintTo;
using test_support::saying;

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
using lib::SpeechProvider;

// ---- Choosing the provider -------------------------------------------------------

// What opening a speech service finds.
enum class Service {
  present,
  absent,         // its client library is missing
  unconnectable,  // its library loads but no service answers
};

// Every open attempt and every said text, tagged with the service's name.
struct SpeechLog {
  std::vector<std::string> opened;
  std::vector<std::string> said;
};

platform::Voice candidate(SpeechProvider provider, const std::string& name, Service service,
                          SpeechLog& log) {
  return {name, provider,
          [name, service, &log](std::string& whyNot) -> std::optional<platform::SpeechBackend> {
            log.opened.push_back(name);
            if (service != Service::present) {
              whyNot = "it is not here";
              return std::nullopt;
            }
            return saying([name, &log](const std::string& text, bool /*interrupt*/) {
              log.said.push_back(name + ": " + text);
              return true;
            });
          }};
}

struct ChoiceCase {
  const char* name;
  Service dispatcher;
  Service screenReader;
  std::optional<SpeechProvider> chosen;
  std::vector<std::string> opened;
};

class ChooseSpeechProviderTest : public ::testing::TestWithParam<ChoiceCase> {
 protected:
  // The backend chosen here must not outlive this test's log.
  test_support::Fakes fakes;

  SpeechLog log;
  std::optional<SpeechProvider> choose() {
    return detail::choose_speech_provider(
        {candidate(SpeechProvider::speech_dispatcher, "dispatcher", GetParam().dispatcher, log),
         candidate(SpeechProvider::screen_reader, "screen reader", GetParam().screenReader, log)});
  }
};

constexpr auto dispatcher = SpeechProvider::speech_dispatcher;
constexpr auto screen_reader = SpeechProvider::screen_reader;

TEST_P(ChooseSpeechProviderTest, OpensInOrderAndTheFirstPresentOneSpeaks) {
  EXPECT_EQ(choose(), GetParam().chosen);
  EXPECT_EQ(log.opened, GetParam().opened);

  lib::speak("hello");

  std::vector<std::string> said;
  if (GetParam().chosen) {
    EXPECT_EQ(lib::speech_provider(), *GetParam().chosen);
    said.push_back((GetParam().chosen == dispatcher ? "dispatcher" : "screen reader") +
                   std::string(": hello"));
  }
  EXPECT_EQ(log.said, said);
}

// The voices behind the chosen one open later in the start-up.
const std::vector<std::string> dispatcher_only{"dispatcher"};
const std::vector<std::string> both{"dispatcher", "screen reader"};

INSTANTIATE_TEST_SUITE_P(
    Services, ChooseSpeechProviderTest,
    ::testing::Values(
        ChoiceCase{"BothPresent", Service::present, Service::present, dispatcher, dispatcher_only},
        ChoiceCase{"ReaderAbsent", Service::present, Service::absent, dispatcher, dispatcher_only},
        ChoiceCase{"ReaderUnconnectable", Service::present, Service::unconnectable, dispatcher,
                   dispatcher_only},
        ChoiceCase{"DispatcherAbsent", Service::absent, Service::present, screen_reader, both},
        ChoiceCase{"DispatcherUnconnectable", Service::unconnectable, Service::present,
                   screen_reader, both},
        ChoiceCase{"BothAbsent", Service::absent, Service::absent, std::nullopt, both},
        ChoiceCase{"BothUnconnectable", Service::unconnectable, Service::unconnectable,
                   std::nullopt, both},
        ChoiceCase{"AbsentThenUnconnectable", Service::absent, Service::unconnectable, std::nullopt,
                   both},
        ChoiceCase{"UnconnectableThenAbsent", Service::unconnectable, Service::absent, std::nullopt,
                   both}),
    test_support::case_name<ChoiceCase>);

// ---- speak() ----------------------------------------------------------------------

TEST(SpeakTest, InterruptsUnlessToldNotToAndPassesTheTextUnchanged) {
  const test_support::Fakes fakes;
  const auto& record = fakes.speech;

  lib::speak("first");
  lib::speak("second", false);
  lib::speak("line one\nline two\n");

  EXPECT_EQ(record->said, (std::vector<std::string>{"first", "second", "line one\nline two\n"}));
  EXPECT_EQ(record->interrupted, (std::vector<bool>{true, false, true}));
}

// ---- The policy: which voice speaks each text ------------------------------------

// How a voice of the test's own behaves; a row's steps change it on the way.
struct FakeVoice {
  bool opens = true;
  bool takes = true;             // say() and sayAndWait() take the text
  bool ready = true;             // the cheap check before each text
  bool mute = false;             // it has shown that it will speak nothing
  bool waits = true;             // it has a sayAndWait()
  double spends = 0.0;           // seconds a sayAndWait() takes, on the test's clock
  bool silentAfterWait = false;  // a sayAndWait() that fails leaves it away
  bool keeps = false;            // it holds texts for later, which can be withdrawn
};

using Voices = std::map<std::string, FakeVoice>;

// What happens to the voices, then which text is said, and how.
struct Step {
  std::function<void(Voices&)> change;
  std::string text;
  bool waited = false;
};

void unchanged(Voices& /*voices*/) {}

// Each step's `change`, then its text.
Step say(std::string text, std::function<void(Voices&)> change = unchanged) {
  return {std::move(change), std::move(text), false};
}
Step say_and_wait(std::string text, std::function<void(Voices&)> change = unchanged) {
  return {std::move(change), std::move(text), true};
}

struct PolicyCase {
  const char* name;
  Voices voices;  // in order of preference: their names sort as that order
  std::vector<Step> steps;
  // Who was told what, in order: "<voice>: <text>", "<voice> waited <seconds>: <text>",
  // "<voice> cancelled", "<voice> closed", "<voice> withdrawn".
  std::vector<std::string> told;
  // The error stream's lines after start-up.
  std::vector<std::string> printed;
};

class SpeechPolicyTest : public ::testing::TestWithParam<PolicyCase> {
 protected:
  test_support::Fakes fakes;
  Voices voices = GetParam().voices;
  std::vector<std::string> told;

  platform::Voice voice(const std::string& name) {
    return {name, SpeechProvider::speech_dispatcher,
            [this, name](std::string& whyNot) -> std::optional<platform::SpeechBackend> {
              if (!voices[name].opens) {
                whyNot = "it is not here";
                return std::nullopt;
              }
              platform::SpeechBackend backend{
                  .say =
                      [this, name](const std::string& text, bool /*interrupt*/) {
                        if (voices[name].takes) {
                          told.push_back(name + ": " + text);
                        }
                        return voices[name].takes;
                      },
                  .sayAndWait =
                      [this, name](const std::string& text, double maxSeconds) {
                        FakeVoice& voice = voices[name];
                        fakes.now += voice.spends;
                        if (voice.takes) {
                          told.push_back(name + " waited " +
                                         std::to_string(std::lround(maxSeconds)) + ": " + text);
                        } else if (voice.silentAfterWait) {
                          voice.ready = false;
                        }
                        return voice.takes;
                      },
                  .cancel = [this, name] { told.push_back(name + " cancelled"); },
                  .close = [this, name] { told.push_back(name + " closed"); },
                  .mute = [this, name] { return voices[name].mute; },
                  .ready = [this, name] { return voices[name].ready; },
                  .withdraw = {},
                  .setVolume = {}};
              if (!voices[name].waits) {
                backend.sayAndWait = {};
              }
              if (voices[name].keeps) {
                backend.withdraw = [this, name] { told.push_back(name + " withdrawn"); };
              }
              return backend;
            }};
  }
};

TEST_P(SpeechPolicyTest, EachTextIsSaidByTheBestVoiceThatTakesIt) {
  std::vector<platform::Voice> choice;
  for (const auto& [name, behaviour] : voices) {
    choice.push_back(voice(name));
  }
  testing::internal::CaptureStderr();
  detail::choose_speech_provider(choice);
  detail::open_reserve_voices();
  testing::internal::GetCapturedStderr();

  testing::internal::CaptureStderr();
  for (const auto& step : GetParam().steps) {
    step.change(voices);
    if (step.waited) {
      lib::speak_and_wait(step.text, 10.0);
    } else {
      lib::speak(step.text);
    }
  }
  const std::string printed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(told, GetParam().told);
  std::vector<std::string> lines;
  std::istringstream stream(printed);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  EXPECT_EQ(lines, GetParam().printed);
  detail::close_speech();
}

// The voices' names sort as their order of preference.
const Voices two{{"a", {}}, {"b", {}}};
const Voices three{{"a", {}}, {"b", {}}, {"c", {}}};
constexpr auto takes_over_from_a = "A does not speak here; b takes over.";
// A voice that holds texts for later, as a speech server's queue does.
const Voices keeping{{"a", {.keeps = true}}, {"b", {}}};
constexpr auto taken_back_from_a =
    "The words waiting at a are taken back; it says none of them late.";

INSTANTIATE_TEST_SUITE_P(
    Voices, SpeechPolicyTest,
    ::testing::Values(
        PolicyCase{"TheBestVoiceSpeaksAndTheOthersWait",
                   three,
                   {say("one"), say("two")},
                   {"a: one", "a: two"},
                   {}},
        PolicyCase{"AVoiceThatFailsATextHandsItOnAndSpeaksAgainOnceItTakesTexts",
                   two,
                   {say("one"), say("two", [](Voices& v) { v["a"].takes = false; }), say("three"),
                    say("four", [](Voices& v) { v["a"].takes = true; })},
                   {"a: one", "b: two", "b: three", "a: four", "b cancelled"},
                   {"A does not answer; b stands in.", "A speaks again."}},
        // Frozen, slow to begin, or a screen reader that quit: away until it is back.
        PolicyCase{"AVoiceAwayIsBridgedSayingSoAndTakenBackOnceItIsBack",
                   two,
                   {say("one"), say("two", [](Voices& v) { v["a"].ready = false; }), say("three"),
                    say("four", [](Voices& v) { v["a"].ready = true; })},
                   {"a: one", "b: A does not speak here; b takes over.\ntwo", "b: three", "a: four",
                    "b cancelled"},
                   {takes_over_from_a, "A speaks again."}},
        // A speech server busy with another program's speech is not away (its
        // backend stays ready); one that is away keeps nothing of ours for later.
        PolicyCase{"WhatAVoiceAwayHoldsIsWithdrawnBeforeAnotherSpeaksAndOnlyOnce",
                   keeping,
                   {say("one"), say("two", [](Voices& v) { v["a"].ready = false; }), say("three"),
                    say("four", [](Voices& v) { v["a"].ready = true; })},
                   {"a: one", "a withdrawn", "b: A does not speak here; b takes over.\ntwo",
                    "b: three", "a: four", "b cancelled"},
                   {taken_back_from_a, takes_over_from_a, "A speaks again."}},
        PolicyCase{"AVoiceThatGoesSilentOverLastWordsHasThemWithdrawn",
                   keeping,
                   {say_and_wait("bye",
                                 [](Voices& v) {
                                   v["a"].takes = false;
                                   v["a"].silentAfterWait = true;
                                   v["a"].spends = 3;
                                 })},
                   {"a withdrawn", "b waited 7: A does not speak here; b takes over.\nbye"},
                   {taken_back_from_a, takes_over_from_a}},
        // Nothing to take back from a voice given up or one that only failed a text.
        PolicyCase{"AMuteOrFailingVoiceHasNothingWithdrawn",
                   keeping,
                   {say("one", [](Voices& v) { v["a"].takes = false; }),
                    say("two", [](Voices& v) { v["a"].mute = true; })},
                   {"b: one", "a closed", "b: two"},
                   {"A does not answer; b stands in."}},
        PolicyCase{"AMuteVoiceIsGivenUpForGoodSayingSoOnce",
                   two,
                   {say("one"), say("two", [](Voices& v) { v["a"].mute = true; }), say("three"),
                    say("four", [](Voices& v) { v["a"].mute = false; })},
                   {"a: one", "a closed", "b: A does not speak here; b takes over.\ntwo",
                    "b: three", "b: four"},
                   {takes_over_from_a}},
        PolicyCase{"WhileTheBestVoiceIsAwayTheNextOneThatTakesTheTextSpeaks",
                   three,
                   {say("one",
                        [](Voices& v) {
                          v["a"].ready = false;
                          v["b"].takes = false;
                        }),
                    say("two", [](Voices& v) { v["a"].ready = true; })},
                   {"c: A does not speak here; c takes over.\none", "a: two", "c cancelled"},
                   {"A does not speak here; c takes over.", "A speaks again."}},
        PolicyCase{"WhenNoVoiceTakesATextTheNextTextTriesThemAllAgain",
                   two,
                   {say("one", [](Voices& v) { v["a"].takes = v["b"].takes = false; }),
                    say("two", [](Voices& v) { v["b"].takes = true; })},
                   {"b: two"},
                   {"A does not answer; b stands in."}},
        PolicyCase{
            "TheLastWordsAreWaitedFor", two, {say_and_wait("bye")}, {"a waited 10: bye"}, {}},
        PolicyCase{"LastWordsAVoiceCannotTakeGoToTheNextInTheTimeLeft",
                   two,
                   {say_and_wait("bye",
                                 [](Voices& v) {
                                   v["a"].takes = false;
                                   v["a"].spends = 4;
                                 })},
                   {"b waited 6: bye"},
                   {"A does not answer; b stands in."}},
        PolicyCase{"LastWordsAVoiceGoesSilentOverGoToTheNextSayingWhy",
                   two,
                   {say_and_wait("bye",
                                 [](Voices& v) {
                                   v["a"].takes = false;
                                   v["a"].silentAfterWait = true;
                                   v["a"].spends = 3;
                                 })},
                   {"b waited 7: A does not speak here; b takes over.\nbye"},
                   {takes_over_from_a}},
        PolicyCase{"LastWordsOfAVoiceAwayGoToTheNext",
                   two,
                   {say_and_wait("bye", [](Voices& v) { v["a"].ready = false; })},
                   {"b waited 10: A does not speak here; b takes over.\nbye"},
                   {takes_over_from_a}},
        PolicyCase{"LastWordsOfAVoiceThatCannotWaitAreJustSaid",
                   {{"a", {.waits = false}}, {"b", {}}},
                   {say_and_wait("bye")},
                   {"a: bye"},
                   {}},
        PolicyCase{"NoTimeLeftNoLastWords",
                   two,
                   {say_and_wait("bye",
                                 [](Voices& v) {
                                   v["a"].takes = false;
                                   v["a"].spends = 10;
                                 })},
                   {},
                   {}}),
    test_support::case_name<PolicyCase>);

TEST(SpeechChoiceTest, EachVoiceThatDoesNotOpenIsPassedOverSayingWhyAndTheChosenOneIsNamed) {
  SpeechLog log;
  const test_support::Fakes fakes;
  const auto voice = [&log](const std::string& name, Service service) {
    return candidate(SpeechProvider::screen_reader, name, service, log);
  };

  testing::internal::CaptureStderr();
  detail::choose_speech_provider({voice("the absent voice", Service::absent),
                                  voice("NVDA", Service::present),
                                  voice("the spare", Service::absent)});
  detail::open_reserve_voices();
  const std::string printed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(printed,
            "The absent voice is passed over: it is not here\n"
            "Speech goes through NVDA.\n"
            "The spare is passed over: it is not here\n");
  EXPECT_EQ(lib::speech_provider(), SpeechProvider::screen_reader);
}

// The voices in reserve open during start-up: a key press that needs one
// finds it open.
TEST(SpeechChoiceTest, NoVoiceIsOpenedOnAKeyPress) {
  const test_support::Fakes fakes;
  int opened = 0;
  bool firstTakes = true;
  std::vector<std::string> said;
  const auto voice = [&](const std::string& name, const bool* takes) {
    return platform::Voice{
        name, SpeechProvider::speech_dispatcher,
        [&, name, takes](std::string&) -> std::optional<platform::SpeechBackend> {
          ++opened;
          return saying([&, name, takes](const std::string& text, bool) {
            if (takes == nullptr || *takes) {
              said.push_back(name + ": " + text);
            }
            return takes == nullptr || *takes;
          });
        }};
  };
  testing::internal::CaptureStderr();
  detail::choose_speech_provider({voice("first", &firstTakes), voice("second", nullptr)});
  detail::open_reserve_voices();
  testing::internal::GetCapturedStderr();
  const int openedAtStartUp = opened;

  testing::internal::CaptureStderr();
  lib::speak("one");
  firstTakes = false;
  lib::speak("two");
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(openedAtStartUp, 2);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(said, (std::vector<std::string>{"first: one", "second: two"}));
}

#ifndef _WIN32
// Speech Dispatcher's protocol, through the scripted daemon, is POSIX's.
using platform::DaemonState;
using test_support::Answers;
using test_support::ScriptedDaemon;
using test_support::SpeechDispatcherBackendTest;

// ---- The system voice standing in for a daemon that cannot take a text --------------

// How the daemon is away mid-game: what it does to the connection in use and
// to the ones opened after it.
struct AwayCase {
  const char* name;
  std::function<void(ScriptedDaemon&)> leave;
};

// Speech Dispatcher through the scripted daemon, with a voice of the test's
// own behind it.
class StandInFixture : public SpeechDispatcherBackendTest {
 protected:
  int voiceOpened = 0;
  int voiceCancelled = 0;
  std::vector<std::string> voiceSaid;

  std::optional<platform::SpeechBackend> open_voice() {
    ++voiceOpened;
    return platform::SpeechBackend{.say =
                                       [this](const std::string& text, bool /*interrupt*/) {
                                         voiceSaid.push_back(text);
                                         return true;
                                       },
                                   .sayAndWait =
                                       [this](const std::string& text, double /*maxSeconds*/) {
                                         voiceSaid.push_back("waited: " + text);
                                         return true;
                                       },
                                   .cancel = [this] { ++voiceCancelled; },
                                   .close = {},
                                   .mute = {},
                                   .ready = {},
                                   .withdraw = {},
                                   .setVolume = {}};
  }

  // Speech Dispatcher through the scripted daemon, then the voice.
  void choose() {
    ASSERT_EQ(detail::choose_speech_provider(
                  {{"Speech Dispatcher", SpeechProvider::speech_dispatcher,
                    [this](std::string& whyNot) {
                      return platform::connect_speech_dispatcher(daemon.api(), whyNot);
                    }},
                   {"the system voice", SpeechProvider::screen_reader,
                    [this](std::string&) { return open_voice(); }}}),
              SpeechProvider::speech_dispatcher);
    detail::open_reserve_voices();
    daemon.calls.clear();
  }

  // The texts the daemon took, in order.
  std::vector<std::string> daemon_texts() const {
    std::vector<std::string> texts;
    for (const auto& call : daemon.written) {
      const auto speak = call.find("SPEAK\r\n");
      if (speak != std::string::npos) {
        texts.push_back(call.substr(speak + 7, call.size() - speak - 7 - 5));
      }
    }
    return texts;
  }
};

class SpeechStandInTest : public StandInFixture, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(SpeechStandInTest, TheSystemVoiceSaysWhatTheDaemonCannotTakeUntilItTakesTextsAgain) {
  choose();

  lib::speak("before");
  GetParam().leave(daemon);
  lib::speak("away");
  lib::speak("still away");
  const int opened = voiceOpened;
  const int cancelledWhileAway = voiceCancelled;
  daemon.state = DaemonState::answering;
  daemon.answers.clear();
  daemon.answers[1] = Answers::gone;
  lib::speak("back");
  lib::speak("and on");

  EXPECT_EQ(daemon_texts(), (std::vector<std::string>{"before", "back", "and on"}));
  EXPECT_EQ(voiceSaid, (std::vector<std::string>{"away", "still away"}));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(cancelledWhileAway, 0);
  EXPECT_EQ(voiceCancelled, 1);
  EXPECT_EQ(voiceOpened, 1);
  EXPECT_EQ(lib::speech_provider(), SpeechProvider::speech_dispatcher);
  detail::close_speech();
}

const std::vector<AwayCase> away_cases{AwayCase{"Gone",
                                                [](ScriptedDaemon& daemon) {
                                                  daemon.answers[1] = Answers::gone;
                                                  daemon.state = DaemonState::absent;
                                                }},
                                       // Its connection fails and every new one is taken and
                                       // never answered.
                                       AwayCase{"Stalled",
                                                [](ScriptedDaemon& daemon) {
                                                  daemon.answers[1] = Answers::gone;
                                                  for (int connection = 2; connection <= 3;
                                                       ++connection) {
                                                    daemon.answers[connection] = Answers::later;
                                                  }
                                                }},
                                       AwayCase{"Unwritable", [](ScriptedDaemon& daemon) {
                                                  daemon.unwritable.insert(1);
                                                  daemon.state = DaemonState::silent;
                                                }}};

INSTANTIATE_TEST_SUITE_P(Daemons, SpeechStandInTest, ::testing::ValuesIn(away_cases),
                         test_support::case_name<AwayCase>);

using SpeechDaemonSilenceTest = StandInFixture;

// The daemon stops answering and reading, as a stopped or hung process does,
// while the system still takes our writes into the socket.
TEST_F(SpeechDaemonSilenceTest, AFrozenDaemonIsNoticedFromItsSilenceWithKeysHalfASecondApart) {
  choose();
  lib::speak("before");
  daemon.answers[1] = Answers::later;
  const auto frozen = daemon.clock;

  std::optional<platform::SpeechClock::duration> heardAfter;
  for (int key = 0; key < 8 && !heardAfter; ++key) {
    lib::speak("key " + std::to_string(key));
    if (!voiceSaid.empty()) {
      heardAfter = daemon.clock - frozen;
    }
    daemon.clock += std::chrono::milliseconds(500);
  }

  ASSERT_TRUE(heardAfter) << "every word went to the frozen daemon";
  EXPECT_LE(*heardAfter, std::chrono::seconds(2));
  EXPECT_EQ(voiceSaid.front().rfind("Speech Dispatcher does not speak here; the system voice takes "
                                    "over.\n",
                                    0),
            0U)
      << voiceSaid.front();
  // Once it answers again, the daemon speaks the next text, after a cancel.
  daemon.answers[1] = Answers::promptly;
  lib::speak("thawed");
  ASSERT_FALSE(daemon.calls.empty());
  EXPECT_EQ(daemon.calls.back().rfind(test_support::on(1, "CANCEL SELF\r\nSPEAK\r\nthawed"), 0), 0U)
      << daemon.calls.back();
  EXPECT_EQ(voiceCancelled, 1);
  detail::close_speech();
}

// Speech of another program ahead of ours, however long, once the daemon has
// spoken ours: the system voice says nothing over it, and the daemon keeps the
// latest text only.
TEST_F(SpeechDaemonSilenceTest, ABusyDaemonThatHasSpokenIsWaitedForHoweverLong) {
  choose();
  lib::speak("start game");
  lib::speak("instructions");
  daemon.beginning = false;
  lib::speak("donate");
  daemon.clock += std::chrono::seconds(30);
  lib::speak("credits");
  daemon.clock += std::chrono::seconds(30);

  EXPECT_TRUE(voiceSaid.empty()) << voiceSaid.front();
  EXPECT_EQ(daemon_texts(),
            (std::vector<std::string>{"start game", "instructions", "donate", "credits"}));
  EXPECT_EQ(daemon.calls.back().rfind(test_support::on(1, "CANCEL SELF\r\nSPEAK\r\ncredits"), 0),
            0U);
  detail::close_speech();
}

// One that has never begun a text is left for the system voice, its text
// cancelled first, and taken back once it begins the empty message queued
// after the cancel.
TEST_F(SpeechDaemonSilenceTest, ADaemonThatNeverBeganIsWithdrawnFromBeforeTheSystemVoiceSpeaks) {
  choose();
  daemon.beginning = false;
  lib::speak("start game");
  daemon.clock += platform::unbegun_bound;
  testing::internal::CaptureStderr();
  lib::speak("instructions");
  lib::speak("donate");
  const std::string printed = testing::internal::GetCapturedStderr();
  const auto whileAway = daemon_texts();
  daemon.replies[1] += "701-2\r\n701-4\r\n701 BEGIN\r\n";
  testing::internal::CaptureStderr();
  lib::speak("credits");
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(whileAway, (std::vector<std::string>{"start game", ""}));
  EXPECT_EQ(printed,
            "The words waiting at Speech Dispatcher are taken back; it says none of them late.\n"
            "Speech Dispatcher does not speak here; the system voice takes over.\n");
  EXPECT_EQ(voiceSaid,
            (std::vector<std::string>{
                "Speech Dispatcher does not speak here; the system voice takes over.\ninstructions",
                "donate"}));
  EXPECT_EQ(daemon_texts().back(), "credits");
  EXPECT_EQ(voiceCancelled, 1);
  detail::close_speech();
}

class SpeechLastWordsTest : public StandInFixture,
                            public ::testing::WithParamInterface<AwayCase> {};

TEST_P(SpeechLastWordsTest, AreHandedToTheNextVoiceAndWaitedForWhenTheDaemonCannotSayThem) {
  choose();
  lib::speak("before");
  GetParam().leave(daemon);
  const auto start = daemon.clock;

  lib::speak_and_wait("fatal", 10.0);

  EXPECT_EQ(voiceSaid, std::vector<std::string>{"waited: fatal"});
  EXPECT_LE(daemon.clock - start, platform::speak_bound);
  detail::close_speech();
}

INSTANTIATE_TEST_SUITE_P(Daemons, SpeechLastWordsTest, ::testing::ValuesIn(away_cases),
                         test_support::case_name<AwayCase>);
#endif

TEST(SpeechShutdownTest, AfterShutdownNoVoiceInReserveSpeaks) {
  const test_support::Fakes fakes;
  int said = 0;
  ASSERT_EQ(
      detail::choose_speech_provider(
          {{"first", SpeechProvider::speech_dispatcher,
            [](std::string&) { return saying([](const std::string&, bool) { return false; }); }},
           {"second", SpeechProvider::screen_reader,
            [&said](std::string&) -> std::optional<platform::SpeechBackend> {
              return saying([&said](const std::string&, bool) { return ++said, true; });
            }}}),
      SpeechProvider::speech_dispatcher);
  detail::open_reserve_voices();

  detail::close_speech();
  lib::speak("after shutdown");
  lib::speak_and_wait("after shutdown", 1.0);

  EXPECT_EQ(said, 0);
}

TEST(SpeakAndWaitTest, ABackendThatCannotWaitJustSpeaks) {
  const test_support::Fakes fakes;

  lib::speak_and_wait("bye", 10.0);

  EXPECT_EQ(fakes.speech->said, std::vector<std::string>{"bye"});
  EXPECT_EQ(fakes.speech->interrupted, std::vector<bool>{true});
}

// ---- What reaches a backend --------------------------------------------------------

struct SpeakableCase {
  const char* name;
  std::string text;
  std::string said;
};

class SpeakableTest : public ::testing::TestWithParam<SpeakableCase> {};

TEST_P(SpeakableTest, NoBackendGetsACharacterItCannotCarry) {
  const test_support::Fakes fakes;

  lib::speak(GetParam().text);

  EXPECT_EQ(fakes.speech->said, std::vector<std::string>{GetParam().said});
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Texts, SpeakableTest,
    ::testing::Values(
        SpeakableCase{"Plain", "start game", "start game"},
        SpeakableCase{"LineBreaksAndTabs", "one\r\ntwo\tthree\n", "one\r\ntwo\tthree\n"},
        SpeakableCase{"Nul", "sec\0ond"s, "sec ond"},
        SpeakableCase{"Controls", "a\x01\x07\x1b\x0b\x0c\x7fz", "a      z"},
        SpeakableCase{"C1Control", "a\xC2\x85z\xC2\xA0", "a z\xC2\xA0"},
        SpeakableCase{"Accents", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB2",
                      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB2"},
        SpeakableCase{"NotUtf8", "a\xFF\xC3(\xED\xA0\x80z",
                      "a\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"}),
    test_support::case_name<SpeakableCase>);

}  // namespace
