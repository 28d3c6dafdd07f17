// SPDX-License-Identifier: GPL-3.0-or-later
#include <functional>
#include <optional>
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

detail::SpeechCandidate candidate(SpeechProvider provider, const std::string& name, Service service,
                                  SpeechLog& log) {
  return {provider, [name, service, &log]() -> std::optional<platform::SpeechBackend> {
            log.opened.push_back(name);
            if (service != Service::present) {
              return std::nullopt;
            }
            return platform::SpeechBackend{
                .say =
                    [name, &log](const std::string& text, bool /*interrupt*/) {
                      log.said.push_back(name + ": " + text);
                      return true;
                    },
                .sayAndWait = {},
                .cancel = {},
                .close = {},
                .mute = {}};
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

TEST_P(ChooseSpeechProviderTest, OpensInOrderAndTheFirstPresentOneSpeaks) {
  EXPECT_EQ(choose(), GetParam().chosen);
  EXPECT_EQ(log.opened, GetParam().opened);

  lib::speak("hello");

  std::vector<std::string> said;
  if (GetParam().chosen) {
    EXPECT_EQ(lib::speech_provider(), *GetParam().chosen);
    said.push_back(GetParam().opened.back() + ": hello");
  }
  EXPECT_EQ(log.said, said);
}

constexpr auto dispatcher = SpeechProvider::speech_dispatcher;
constexpr auto screen_reader = SpeechProvider::screen_reader;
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

TEST(SpeechFallbackTest, AMuteServiceGivesWayToTheNextOnceAndSaysSo) {
  const test_support::Fakes fakes;
  bool mute = false;
  std::vector<std::string> said;
  int closed = 0;
  const auto service = [&](const std::string& name, bool canTell) {
    return [&, name, canTell]() -> std::optional<platform::SpeechBackend> {
      return platform::SpeechBackend{
          .say =
              [&, name](const std::string& text, bool /*interrupt*/) {
                said.push_back(name + ": " + text);
                return true;
              },
          .sayAndWait = {},
          .cancel = {},
          .close = [&] { ++closed; },
          .mute = canTell ? std::function<bool()>([&] { return mute; }) : nullptr};
    };
  };
  ASSERT_EQ(detail::choose_speech_provider(
                {{SpeechProvider::speech_dispatcher, service("dispatcher", true)},
                 {SpeechProvider::screen_reader, service("voice", false)}}),
            SpeechProvider::speech_dispatcher);

  lib::speak("one");
  mute = true;
  lib::speak("two");
  lib::speak("three");

  EXPECT_EQ(said, (std::vector<std::string>{
                      "dispatcher: one",
                      "voice: Speech Dispatcher does not speak here; the system voice takes "
                      "over.\ntwo",
                      "voice: three"}));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(lib::speech_provider(), SpeechProvider::screen_reader);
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

class SpeechStandInTest : public SpeechDispatcherBackendTest,
                          public ::testing::WithParamInterface<AwayCase> {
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
                                   .sayAndWait = {},
                                   .cancel = [this] { ++voiceCancelled; },
                                   .close = {},
                                   .mute = {}};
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

TEST_P(SpeechStandInTest, TheSystemVoiceSaysWhatTheDaemonCannotTakeUntilItTakesTextsAgain) {
  ASSERT_EQ(detail::choose_speech_provider(
                {{SpeechProvider::speech_dispatcher,
                  [this] { return platform::connect_speech_dispatcher(daemon.api()); }},
                 {SpeechProvider::screen_reader, [this] { return open_voice(); }}}),
            SpeechProvider::speech_dispatcher);
  daemon.calls.clear();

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

INSTANTIATE_TEST_SUITE_P(Daemons, SpeechStandInTest,
                         ::testing::Values(AwayCase{"Gone",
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
                                           AwayCase{"Unwritable",
                                                    [](ScriptedDaemon& daemon) {
                                                      daemon.unwritable.insert(1);
                                                      daemon.state = DaemonState::silent;
                                                    }}),
                         test_support::case_name<AwayCase>);
#endif

TEST(SpeechShutdownTest, AfterShutdownNoServiceInReserveSpeaks) {
  const test_support::Fakes fakes;
  int opened = 0;
  ASSERT_EQ(
      detail::choose_speech_provider({{SpeechProvider::speech_dispatcher,
                                       [] {
                                         return platform::SpeechBackend{
                                             .say = [](const std::string&, bool) { return false; },
                                             .sayAndWait = {},
                                             .cancel = {},
                                             .close = {},
                                             .mute = {}};
                                       }},
                                      {SpeechProvider::screen_reader,
                                       [&opened]() -> std::optional<platform::SpeechBackend> {
                                         ++opened;
                                         return std::nullopt;
                                       }}}),
      SpeechProvider::speech_dispatcher);

  detail::close_speech();
  lib::speak("after shutdown");

  EXPECT_EQ(opened, 0);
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
