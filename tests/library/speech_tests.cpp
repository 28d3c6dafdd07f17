// SPDX-License-Identifier: GPL-3.0-or-later
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/test_support.hpp"
#include "speech.hpp"
#include "speech_dispatcher_client.hpp"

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

// ---- The Speech Dispatcher backend over a scripted daemon ------------------------

using platform::DaemonState;
using platform::SpeechClock;

// How a scripted connection's daemon answers.
enum class Answers {
  promptly,
  later,     // holds its replies until told otherwise
  refusing,  // answers every command with an error
  gone,      // the connection is closed
};

// A call as the scripted daemon notes it: "<connection>: <call>".
std::string on(int connection, const std::string& call) {
  return std::to_string(connection) + ": " + call;
}

// A scripted daemon behind the socket operations, on a clock of its own.
// Connecting finds `state`; connections are numbered from 1 in the order
// made, and each answers as `answers` says (promptly by default). A write
// fails on a connection in `unwritable` and takes at most `takesAtMost`
// bytes. Each message taken begins at once while `beginning`; `events` go
// out after the replies of the next message, `earlyEvents` before them.
// Every call is noted as "<connection>: <call>" (a write as its bytes), the
// writes that went through are kept, and so is the deadline of every wait;
// a wait lasts to its deadline.
struct ScriptedDaemon {
  DaemonState state = DaemonState::answering;
  bool spawns = false;
  std::map<int, Answers> answers;
  std::set<int> unwritable;
  std::size_t takesAtMost = std::string::npos;
  bool beginning = true;
  std::string events;
  std::string earlyEvents;
  SpeechClock::time_point clock = SpeechClock::time_point(std::chrono::hours(1));
  std::vector<std::string> calls;
  std::vector<std::string> written;  // the writes that went through
  std::vector<SpeechClock::time_point> waitDeadlines;

  int connections = 0;
  std::map<int, std::string> replies;
  std::map<int, std::string> unread;  // bytes of a line not yet complete
  std::map<int, bool> dataOpen;       // inside a SPEAK's data
  int messages = 0;

  // The replies a daemon owes for the complete lines of `bytes`.
  std::string answer(int connection, const std::string& bytes) {
    unread[connection] += bytes;
    std::string& pending = unread[connection];
    const bool refusing = answers[connection] == Answers::refusing;
    std::string owed;
    bool& inData = dataOpen[connection];
    std::size_t start = 0;
    for (std::size_t end = 0; (end = pending.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      const std::string line = pending.substr(start, end - start);
      if (refusing) {
        owed += "500 ERR\r\n";
      } else if (inData) {
        if (line == ".") {
          const std::string id = std::to_string(++messages);
          owed += std::exchange(earlyEvents, "") + "225-" + id + "\r\n225 OK MESSAGE QUEUED\r\n";
          if (beginning) {
            owed += "701-" + id + "\r\n701-1\r\n701 BEGIN\r\n";
          }
          owed += std::exchange(events, "");
          inData = false;
        }
      } else if (line == "SPEAK") {
        owed += "230 OK RECEIVING DATA\r\n";
        inData = true;
      } else {
        owed += "200 OK\r\n";
      }
    }
    pending.erase(0, start);
    return owed;
  }

  platform::SpeechDispatcherApi api() {
    return {
        .connect = [this](SpeechClock::time_point deadline) -> platform::DaemonConnection {
          calls.emplace_back("connect");
          waitDeadlines.push_back(deadline);
          if (state != DaemonState::answering) {
            return {.state = state};
          }
          return {.state = state, .socket = ++connections};
        },
        .spawn =
            [this] {
              calls.emplace_back("spawn");
              if (spawns) {
                state = DaemonState::answering;
              }
              return spawns;
            },
        .send = [this](int connection, std::string_view bytes) -> std::ptrdiff_t {
          const std::string taken(bytes.substr(0, takesAtMost));
          calls.push_back(on(connection, taken));
          if (unwritable.contains(connection) || answers[connection] == Answers::gone) {
            return -1;
          }
          written.push_back(taken);
          replies[connection] += answer(connection, taken);
          return static_cast<std::ptrdiff_t>(taken.size());
        },
        .receive = [this](int connection) -> std::optional<std::string> {
          switch (answers[connection]) {
            case Answers::gone: return std::nullopt;
            case Answers::later: return "";
            default: return std::exchange(replies[connection], "");
          }
        },
        .wait =
            [this](int /*connection*/, bool /*writing*/, SpeechClock::time_point deadline) {
              waitDeadlines.push_back(deadline);
              clock = std::max(clock, deadline);
            },
        .close = [this](int connection) { calls.push_back(on(connection, "close")); },
        .now = [this] { return clock; },
    };
  }
};

// The first write on a connection: who we are, the message priority and
// the events that tell whether speech begins.
std::string handshake(int connection) {
  const passwd* user = getpwuid(getuid());
  return on(connection, "SET SELF CLIENT_NAME " + std::string(user->pw_name) +
                            ":liborvellegames:main\r\n"
                            "SET SELF PRIORITY MESSAGE\r\n"
                            "SET SELF NOTIFICATION BEGIN on\r\n"
                            "SET SELF NOTIFICATION END on\r\n"
                            "SET SELF NOTIFICATION CANCEL on\r\n");
}

// The write that says `text`, cutting off what is said first or not.
std::string speak_write(int connection, const std::string& text, bool interrupt = false) {
  return on(connection, std::string(interrupt ? "CANCEL SELF\r\n" : "") + "SPEAK\r\n" +
                            platform::ssip_data(text));
}

class SpeechDispatcherBackendTest : public ::testing::Test {
 protected:
  test_support::Fakes fakes;
  ScriptedDaemon daemon;
  std::optional<platform::SpeechBackend> backend;

  // Connects to a daemon that answers and forgets the calls that took.
  void connect() {
    backend = platform::connect_speech_dispatcher(daemon.api());
    ASSERT_TRUE(backend.has_value());
    daemon.calls.clear();
  }

  // Runs `act` and checks that it waited on the daemon only within `bound`
  // of its start.
  template <typename Act>
  void bounded(SpeechClock::duration bound, Act act) {
    const auto start = daemon.clock;
    daemon.waitDeadlines.clear();
    act();
    for (const auto deadline : daemon.waitDeadlines) {
      EXPECT_GE(deadline, start) << "a wait kept the bound of an earlier call";
      EXPECT_LE(deadline, start + bound) << "a wait outlasted its bound";
    }
    EXPECT_LE(daemon.clock, start + bound);
  }

  // Whether the text went out.
  bool say(const std::string& text, bool interrupt = true) {
    bool wentOut = false;
    bounded(platform::speak_bound, [&] { wentOut = backend->say(text, interrupt); });
    return wentOut;
  }
};

struct StartCase {
  const char* name;
  DaemonState state;
  bool spawns;
  Answers answers;
  bool connected;
  std::vector<std::string> calls;
};

class SpeechDispatcherStartTest : public SpeechDispatcherBackendTest,
                                  public ::testing::WithParamInterface<StartCase> {};

TEST_P(SpeechDispatcherStartTest, ConnectsOnlyToADaemonThatAnswersWithinTheStartUpBound) {
  daemon.state = GetParam().state;
  daemon.spawns = GetParam().spawns;
  daemon.answers[1] = GetParam().answers;

  bounded(platform::startup_bound,
          [&] { backend = platform::connect_speech_dispatcher(daemon.api()); });

  EXPECT_EQ(backend.has_value(), GetParam().connected);
  EXPECT_EQ(daemon.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, SpeechDispatcherStartTest,
    ::testing::Values(
        StartCase{"Answering",
                  DaemonState::answering,
                  false,
                  Answers::promptly,
                  true,
                  {"connect", handshake(1)}},
        // The library may still start a daemon where none listens.
        StartCase{"AbsentAndSpawned",
                  DaemonState::absent,
                  true,
                  Answers::promptly,
                  true,
                  {"connect", "spawn", "connect", handshake(1)}},
        StartCase{"AbsentAndNotSpawned",
                  DaemonState::absent,
                  false,
                  Answers::promptly,
                  false,
                  {"connect", "spawn"}},
        StartCase{"Silent", DaemonState::silent, false, Answers::promptly, false, {"connect"}},
        StartCase{"SetUpRefused",
                  DaemonState::answering,
                  false,
                  Answers::refusing,
                  false,
                  {"connect", handshake(1), on(1, "close")}},
        // Takes the connection and never answers the greeting.
        StartCase{"Stalling",
                  DaemonState::answering,
                  false,
                  Answers::later,
                  false,
                  {"connect", handshake(1), on(1, "close")}}),
    test_support::case_name<StartCase>);

TEST_F(SpeechDispatcherBackendTest, SendsEachTextInOneWriteAndTakesTheRepliesLater) {
  connect();

  say("Level 2.\nThree moves left.");
  say("queued", false);
  say(".");

  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{speak_write(1, "Level 2.\nThree moves left.", true),
                                      speak_write(1, "queued"), speak_write(1, ".", true)}));
}

TEST_F(SpeechDispatcherBackendTest, ADaemonSlowToAnswerKeepsItsConnectionWithinItsPatience) {
  connect();
  daemon.answers[1] = Answers::later;

  say("one");
  daemon.clock += std::chrono::milliseconds(900);
  say("two");
  daemon.answers[1] = Answers::promptly;
  daemon.clock += std::chrono::milliseconds(900);
  say("three");
  say("four");

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{
                              speak_write(1, "one", true), speak_write(1, "two", true),
                              speak_write(1, "three", true), speak_write(1, "four", true)}));
}

TEST_F(SpeechDispatcherBackendTest, EveryByteOfAPartialWriteGoesOutInOrder) {
  connect();
  daemon.takesAtMost = 1000;
  std::string text;
  while (text.size() < 2 * platform::piece_bytes + 100) {
    text += "word ";
  }

  say(text);

  std::string written;
  for (const auto& call : daemon.calls) {
    ASSERT_TRUE(call.starts_with("1: "));
    EXPECT_LE(call.size() - 3, 1000U);
    written += call.substr(3);
  }
  const auto pieces = platform::speech_pieces(text, platform::piece_bytes);
  ASSERT_EQ(pieces.size(), 3U);
  std::string expected = "CANCEL SELF\r\n";
  for (const auto& piece : pieces) {
    expected += "SPEAK\r\n" + platform::ssip_data(piece);
  }
  EXPECT_EQ(written, expected);
}

struct FaultCase {
  const char* name;
  Answers answers;
  bool unwritable;
  std::vector<std::string> calls;
};

class SpeechDispatcherFaultTest : public SpeechDispatcherBackendTest,
                                  public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SpeechDispatcherFaultTest, SaysTheTextOnANewConnectionSetUpTheSameWay) {
  connect();
  say("hello");
  daemon.answers[1] = GetParam().answers;
  if (GetParam().unwritable) {
    daemon.unwritable.insert(1);
  }

  say("again");
  say("and on");

  std::vector<std::string> calls{speak_write(1, "hello", true)};
  calls.insert(calls.end(), GetParam().calls.begin(), GetParam().calls.end());
  calls.insert(calls.end(), {on(1, "close"), "connect", handshake(2), speak_write(2, "again"),
                             speak_write(2, "and on", true)});
  EXPECT_EQ(daemon.calls, calls);
}

INSTANTIATE_TEST_SUITE_P(Faults, SpeechDispatcherFaultTest,
                         ::testing::Values(FaultCase{"WriteFails",
                                                     Answers::promptly,
                                                     true,
                                                     {speak_write(1, "again", true)}},
                                           FaultCase{"ConnectionClosed", Answers::gone, false, {}}),
                         test_support::case_name<FaultCase>);

TEST_F(SpeechDispatcherBackendTest, ADaemonThatOwesRepliesForASecondIsLeftForANewConnection) {
  connect();
  daemon.answers[1] = Answers::later;

  say("one");
  daemon.clock += std::chrono::seconds(1);
  say("two");
  say("three");

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{speak_write(1, "one", true), on(1, "close"),
                                                    "connect", handshake(2), speak_write(2, "two"),
                                                    speak_write(2, "three", true)}));
}

TEST_F(SpeechDispatcherBackendTest, WhileTheDaemonIsAwayEachSpeakOnlyKnocksAgain) {
  connect();
  daemon.state = DaemonState::absent;
  daemon.answers[1] = Answers::gone;

  EXPECT_FALSE(say("gone"));
  EXPECT_FALSE(say("still gone"));
  daemon.state = DaemonState::silent;
  EXPECT_FALSE(say("hung"));
  daemon.state = DaemonState::answering;
  EXPECT_TRUE(say("back"));
  EXPECT_TRUE(say("and on"));

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{on(1, "close"), "connect", "connect", "connect",
                                                    "connect", handshake(2), speak_write(2, "back"),
                                                    speak_write(2, "and on", true)}));
}

TEST_F(SpeechDispatcherBackendTest, ADaemonThatTakesTheConnectionButStallsCostsEachSpeakItsBound) {
  connect();
  daemon.answers[1] = Answers::gone;
  daemon.answers[2] = Answers::later;
  daemon.answers[3] = Answers::later;

  say("one");
  say("two");

  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{on(1, "close"), "connect", handshake(2), on(2, "close"),
                                      "connect", handshake(3), on(3, "close")}));
}

TEST_F(SpeechDispatcherBackendTest, ClosesOnceAndSaysNothingAfterwards) {
  connect();
  const platform::SpeechBackend copy = *backend;

  backend->close();
  backend->close();
  backend->say("too late", true);
  copy.say("too late", false);
  copy.sayAndWait("too late", 1.0);
  copy.close();

  EXPECT_EQ(daemon.calls, std::vector<std::string>{on(1, "close")});
  EXPECT_FALSE(copy.mute());
}

struct WaitCase {
  const char* name;
  std::string events;
  std::string earlyEvents;
  bool waitsItsAll;
};

class SpeechDispatcherWaitTest : public SpeechDispatcherBackendTest,
                                 public ::testing::WithParamInterface<WaitCase> {};

TEST_P(SpeechDispatcherWaitTest, WaitsForTheEndOfItsOwnMessage) {
  connect();
  say("earlier");
  daemon.events = GetParam().events;
  daemon.earlyEvents = GetParam().earlyEvents;
  const auto start = daemon.clock;

  bounded(std::chrono::seconds(10), [&] { backend->sayAndWait("bye", 10.0); });
  const bool waitedItsAll = daemon.clock == start + std::chrono::seconds(10);
  say("after");

  EXPECT_EQ(waitedItsAll, GetParam().waitsItsAll);
  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{speak_write(1, "earlier", true), speak_write(1, "bye", true),
                                      speak_write(1, "after", true)}));
}

// The message waited for is the second one: "earlier" is the first.
INSTANTIATE_TEST_SUITE_P(
    Events, SpeechDispatcherWaitTest,
    ::testing::Values(WaitCase{"Spoken", "702-2\r\n702-4\r\n702 END\r\n", "", false},
                      WaitCase{"CutOff", "703-2\r\n703-4\r\n703 CANCELED\r\n", "", false},
                      // The daemon may report a message before it gives its id.
                      WaitCase{"SpokenBeforeItsId", "", "702-2\r\n702-4\r\n702 END\r\n", false},
                      WaitCase{"OtherMessagesOnly", "702-1\r\n702-4\r\n702 END\r\n", "", true},
                      WaitCase{"NothingMore", "", "", true}),
    test_support::case_name<WaitCase>);

TEST_F(SpeechDispatcherBackendTest, SpeakAndShutdownGoThroughTheChosenConnection) {
  ASSERT_EQ(detail::choose_speech_provider(
                {{SpeechProvider::speech_dispatcher,
                  [this] { return platform::connect_speech_dispatcher(daemon.api()); }}}),
            SpeechProvider::speech_dispatcher);
  daemon.calls.clear();

  lib::speak("hello", false);
  detail::close_speech();
  lib::speak("after shutdown");
  lib::speak_and_wait("after shutdown", 1.0);
  detail::close_speech();

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{speak_write(1, "hello"), on(1, "close")}));
}

// ---- Whether the daemon speaks at all ---------------------------------------------

using std::chrono::milliseconds;

struct MuteCase {
  const char* name;
  std::function<void(ScriptedDaemon&, platform::SpeechBackend&)> script;
  bool mute;
};

class SpeechDispatcherMuteTest : public SpeechDispatcherBackendTest,
                                 public ::testing::WithParamInterface<MuteCase> {};

TEST_P(SpeechDispatcherMuteTest, ADaemonThatRefusesOrBeginsNothingInTimeIsMute) {
  connect();
  GetParam().script(daemon, *backend);
  EXPECT_EQ(backend->mute(), GetParam().mute);
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, SpeechDispatcherMuteTest,
    ::testing::Values(MuteCase{"Speaking",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 backend.say("one", true);
                                 daemon.clock += std::chrono::hours(1);
                               },
                               false},
                      MuteCase{"Refusing",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 daemon.answers[1] = Answers::refusing;
                                 backend.say("one", true);
                               },
                               true},
                      MuteCase{"NotBegunYet",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 daemon.beginning = false;
                                 backend.say("one", true);
                                 daemon.clock += platform::mute_bound - milliseconds(1);
                               },
                               false},
                      MuteCase{"NeverBegun",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 daemon.beginning = false;
                                 backend.say("one", true);
                                 daemon.clock += platform::mute_bound;
                               },
                               true},
                      // As Speech Dispatcher does when its audio output cannot open: the
                      // first message begins and never ends, the next never begin.
                      MuteCase{"BegunNeverEndedAndTheNextNeverBegun",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 backend.say("one", true);
                                 daemon.beginning = false;
                                 backend.say("two", true);
                                 daemon.clock += platform::mute_bound;
                               },
                               true},
                      MuteCase{"QueuedBehindOneBeingSpoken",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 backend.say("one", true);
                                 daemon.beginning = false;
                                 daemon.clock += std::chrono::hours(1);
                                 daemon.events = "702-1\r\n702-4\r\n702 END\r\n";
                                 backend.say("two", false);
                                 daemon.clock += platform::mute_bound - milliseconds(1);
                               },
                               false},
                      MuteCase{"RefusedWhileWaiting",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 daemon.answers[1] = Answers::refusing;
                                 backend.sayAndWait("bye", 10.0);
                               },
                               true}),
    test_support::case_name<MuteCase>);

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

// ---- What a SPEAK's data look like -----------------------------------------------

struct DataCase {
  const char* name;
  std::string text;
  std::string data;
};

class SsipDataTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(SsipDataTest, DoublesEveryDotThatWouldStartALineAndEndsTheData) {
  EXPECT_EQ(platform::ssip_data(GetParam().text), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SsipDataTest,
    ::testing::Values(DataCase{"Plain", "start game", "start game\r\n.\r\n"},
                      DataCase{"Empty", "", "\r\n.\r\n"},
                      DataCase{"LeadingDot", ".hidden", "..hidden\r\n.\r\n"},
                      DataCase{"LoneDot", ".", "..\r\n.\r\n"},
                      DataCase{"DotsAfterCrLf", "one\r\n.two\r\n.", "one\r\n..two\r\n..\r\n.\r\n"},
                      DataCase{"EndOfDataInside", "a\r\n.\r\nb", "a\r\n..\r\nb\r\n.\r\n"},
                      // The daemon ends lines at CR LF only.
                      DataCase{"DotAfterLineFeed", "one\n.two\n", "one\n.two\n\r\n.\r\n"},
                      DataCase{"DotAfterCarriageReturn", "one\r.two", "one\r.two\r\n.\r\n"},
                      DataCase{"EndsWithCarriageReturn", "one\r", "one\r\r\n.\r\n"}),
    test_support::case_name<DataCase>);

// ---- How a long text is cut ----------------------------------------------------------

struct PiecesCase {
  const char* name;
  std::string text;
  std::vector<std::string> pieces;
};

class SpeechPiecesTest : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(SpeechPiecesTest, CutsAtTheLastLineBreakElseSpaceElseCharacterInReach) {
  const auto pieces = platform::speech_pieces(GetParam().text, 8);
  EXPECT_EQ(pieces, GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SpeechPiecesTest,
    ::testing::Values(PiecesCase{"Short", "one two", {"one two"}}, PiecesCase{"Empty", "", {""}},
                      PiecesCase{"Exact", "12345678", {"12345678"}},
                      PiecesCase{
                          "LineBreakFirst", "ab cd\nef gh ijk", {"ab cd\n", "ef gh ", "ijk"}},
                      PiecesCase{"Spaces", "one two three", {"one two ", "three"}},
                      PiecesCase{"Tab", "abc\tdefghij", {"abc\t", "defghij"}},
                      PiecesCase{"NoBreak", "abcdefghijk", {"abcdefgh", "ijk"}},
                      // "é" is two bytes: it is not cut in two.
                      PiecesCase{"Utf8", "abcdefg\xC3\xA9xyz", {"abcdefg", "\xC3\xA9xyz"}}),
    test_support::case_name<PiecesCase>);

// ---- The real sockets ------------------------------------------------------------

// A Unix socket in a scratch directory that SPEECHD_ADDRESS points the
// client library at, and the operations on it.
class RealSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    api = platform::load_speech_dispatcher_api();
    if (!api) {
      GTEST_SKIP() << "libspeechd.so.2 is not installed";
    }
  }
  void TearDown() override {
    for (const int socket : sockets) {
      close(socket);
    }
  }

  // Listens at the socket path; nothing is accepted unless a test does.
  int listen_there() {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(socket, 8), 0);
    sockets.push_back(socket);
    return socket;
  }

  test_support::ScratchDirectory scratch;
  std::filesystem::path socketPath = scratch.path / "sock";
  test_support::EnvironmentVariable daemonAddress{"SPEECHD_ADDRESS",
                                                  "unix_socket:" + socketPath.string()};
  std::optional<platform::SpeechDispatcherApi> api;
  std::vector<int> sockets;
};

// Answers every line it gets on one accepted connection with `reply`.
void serve_lines(int listener, const char* reply) {
  const int connection = accept(listener, nullptr, nullptr);
  if (connection < 0) {
    return;
  }
  std::string pending;
  char buffer[512];
  ssize_t received = 0;
  while ((received = recv(connection, buffer, sizeof buffer, 0)) > 0) {
    pending.append(buffer, static_cast<std::size_t>(received));
    for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
      pending.erase(0, end + 2);
      send(connection, reply, std::strlen(reply), MSG_NOSIGNAL);
    }
  }
  close(connection);
}

TEST_F(RealSocketTest, NothingListeningIsAnAbsentDaemon) {
  EXPECT_EQ(api->connect(SpeechClock::now()).state, DaemonState::absent);
}

TEST_F(RealSocketTest, AListenerThatNeverAnswersGivesNoBackendWithinTheStartUpBound) {
  listen_there();
  EXPECT_FALSE(platform::connect_speech_dispatcher(*api).has_value());
}

TEST_F(RealSocketTest, AListenerThatAnswersIsADaemon) {
  const int listener = listen_there();
  std::thread daemon(serve_lines, listener, "200 OK\r\n");
  auto backend = platform::connect_speech_dispatcher(*api);
  ASSERT_TRUE(backend.has_value());
  backend->close();
  daemon.join();
}

}  // namespace
