// SPDX-License-Identifier: GPL-3.0-or-later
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
                .say = [name, &log](const std::string& text,
                                    bool /*interrupt*/) { log.said.push_back(name + ": " + text); },
                .say_and_wait = {},
                .close = {}};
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

// ---- The Speech Dispatcher backend over a scripted client ------------------------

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

// A scripted daemon behind the client library, on a clock of its own.
// `state` is what a check finds; each connection, numbered from 1 in the
// order opened, answers as `answers` says (promptly by default), and a
// write fails on a connection in `unwritable`. Every call is noted as
// "<connection>: <call>" (a write as its bytes) and the deadline of every
// wait is kept.
struct ScriptedDaemon {
  DaemonState state = DaemonState::answering;
  bool openFails = false;
  std::map<int, Answers> answers;
  std::set<int> unwritable;
  std::string events;  // sent after the replies of a message that asks for them
  SpeechClock::time_point clock = SpeechClock::time_point(std::chrono::hours(1));
  std::vector<std::string> calls;
  std::vector<SpeechClock::time_point> waitDeadlines;  // time_point::max() for no bound

  std::deque<SPDConnection> connections;
  std::map<int, SpeechClock::time_point> bounds;
  std::map<int, std::string> replies;
  int messages = 0;

  int number(const SPDConnection* connection) const {
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (&connections[i] == connection) {
        return static_cast<int>(i + 1);
      }
    }
    return 0;
  }

  void note(int connection, const std::string& call, bool waits = true) {
    calls.push_back(on(connection, call));
    if (waits) {
      const auto bound = bounds.find(connection);
      waitDeadlines.push_back(bound == bounds.end() ? SpeechClock::time_point::max()
                                                    : bound->second);
    }
  }

  // The replies a daemon owes for `bytes`: one a command, one a message.
  std::string answer(const std::string& bytes) {
    std::string owed;
    bool inData = false;
    for (std::size_t start = 0, end = 0; (end = bytes.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      const std::string line = bytes.substr(start, end - start);
      if (inData) {
        if (line == ".") {
          owed += "225-" + std::to_string(++messages) + "\r\n225 OK MESSAGE QUEUED\r\n";
          inData = false;
        }
      } else if (line == "SPEAK") {
        owed += "230 OK RECEIVING DATA\r\n";
        inData = true;
      } else {
        owed += "200 OK\r\n";
      }
    }
    return owed;
  }

  platform::SpeechDispatcherApi api() {
    return {
        .open = [this](const char* client, const char* connection, const char*,
                       SPDConnectionMode mode) -> SPDConnection* {
          calls.push_back(std::string("open ") + client + " " + connection +
                          (mode == SPD_MODE_SINGLE ? "" : " threaded"));
          return openFails ? nullptr : &connections.emplace_back();
        },
        .execute_command =
            [this](SPDConnection* connection, const char* command) {
              const int n = number(connection);
              note(n, command);
              return answers[n] == Answers::promptly ? 0 : -1;
            },
        .send_data = [this](SPDConnection* connection, const char* bytes, int wait) -> char* {
          const int n = number(connection);
          note(n, bytes);
          if (unwritable.contains(n) || answers[n] == Answers::gone || wait != SPD_NO_REPLY) {
            return nullptr;
          }
          replies[n] += answer(bytes);
          // Events follow the replies of the message they are asked for with.
          if (std::string_view(bytes).find("NOTIFICATION") != std::string_view::npos) {
            replies[n] += std::exchange(events, "");
          }
          return strdup("NO REPLY");
        },
        .close = [this](SPDConnection* connection) { note(number(connection), "close"); },
        .check_daemon =
            [this](SpeechClock::time_point deadline) {
              calls.emplace_back("check");
              waitDeadlines.push_back(deadline);
              return state;
            },
        .bound_waits =
            [this](SPDConnection* connection, SpeechClock::time_point deadline) {
              bounds[number(connection)] = deadline;
              return true;
            },
        .receive = [this](SPDConnection* connection,
                          SpeechClock::time_point deadline) -> std::optional<std::string> {
          const int n = number(connection);
          note(n, "receive", false);
          waitDeadlines.push_back(deadline);
          if (answers[n] == Answers::gone) {
            return std::nullopt;
          }
          if (answers[n] == Answers::refusing) {
            return "500 ERR\r\n";
          }
          return answers[n] == Answers::later ? "" : std::exchange(replies[n], "");
        },
        .now = [this] { return clock; },
    };
  }
};

const std::string opened = "open liborvellegames main";
const std::string set_priority = "SET SELF PRIORITY MESSAGE";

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

  // Runs `act` and checks that every wait on the daemon it made had a bound
  // set during it and ending at most `bound` after it.
  template <typename Act>
  void bounded(SpeechClock::duration bound, Act act) {
    daemon.waitDeadlines.clear();
    act();
    for (const auto deadline : daemon.waitDeadlines) {
      EXPECT_GE(deadline, daemon.clock) << "a wait kept the bound of an earlier call";
      EXPECT_LE(deadline, daemon.clock + bound) << "a wait outlasted its bound";
    }
  }

  void say(const std::string& text, bool interrupt = true) {
    bounded(platform::speak_bound, [&] { backend->say(text, interrupt); });
  }
};

struct StartCase {
  const char* name;
  DaemonState state;
  bool openFails;
  Answers answers;
  bool connected;
  std::vector<std::string> calls;
};

class SpeechDispatcherStartTest : public SpeechDispatcherBackendTest,
                                  public ::testing::WithParamInterface<StartCase> {};

TEST_P(SpeechDispatcherStartTest, ConnectsOnlyToADaemonThatAnswers) {
  daemon.state = GetParam().state;
  daemon.openFails = GetParam().openFails;
  daemon.answers[1] = GetParam().answers;

  bounded(std::chrono::seconds(1),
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
                  {"check", opened, on(1, set_priority)}},
        // The library's open may still start a daemon where none listens.
        StartCase{"AbsentAndStartedByTheLibrary",
                  DaemonState::absent,
                  false,
                  Answers::promptly,
                  true,
                  {"check", opened, on(1, set_priority)}},
        StartCase{"AbsentAndNotStarted",
                  DaemonState::absent,
                  true,
                  Answers::promptly,
                  false,
                  {"check", opened}},
        StartCase{"Silent", DaemonState::silent, false, Answers::promptly, false, {"check"}},
        StartCase{"PriorityRefused",
                  DaemonState::answering,
                  false,
                  Answers::refusing,
                  false,
                  {"check", opened, on(1, set_priority), on(1, "close")}}),
    test_support::case_name<StartCase>);

TEST_F(SpeechDispatcherBackendTest, SendsEachTextInOneWriteAndTakesTheRepliesLater) {
  connect();

  say("Level 2.\nThree moves left.");
  say("queued", false);
  say(".");

  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{speak_write(1, "Level 2.\nThree moves left.", true),
                                      on(1, "receive"), speak_write(1, "queued"), on(1, "receive"),
                                      speak_write(1, ".", true)}));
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

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{speak_write(1, "one", true), on(1, "receive"),
                                                    speak_write(1, "two", true), on(1, "receive"),
                                                    speak_write(1, "three", true), on(1, "receive"),
                                                    speak_write(1, "four", true)}));
}

struct FaultCase {
  const char* name;
  Answers answers;
  bool unwritable;
  // How long the daemon then leaves the replies of "hello" owed.
  std::chrono::milliseconds owedFor;
  std::vector<std::string> calls;
};

class SpeechDispatcherFaultTest : public SpeechDispatcherBackendTest,
                                  public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SpeechDispatcherFaultTest, SaysTheTextOnANewConnectionWithTheSamePriorityAndName) {
  connect();
  say("hello");
  daemon.answers[1] = GetParam().answers;
  if (GetParam().unwritable) {
    daemon.unwritable.insert(1);
  }
  daemon.clock += GetParam().owedFor;

  say("again");
  say("and on");

  std::vector<std::string> calls{speak_write(1, "hello", true)};
  calls.insert(calls.end(), GetParam().calls.begin(), GetParam().calls.end());
  calls.insert(calls.end(),
               {on(1, "close"), "check", opened, on(2, set_priority), speak_write(2, "again"),
                on(2, "receive"), speak_write(2, "and on", true)});
  EXPECT_EQ(daemon.calls, calls);
}

const std::vector<std::string> receives{on(1, "receive")};
const std::vector<std::string> receives_then_writes{on(1, "receive"),
                                                    speak_write(1, "again", true)};

INSTANTIATE_TEST_SUITE_P(
    Faults, SpeechDispatcherFaultTest,
    ::testing::Values(FaultCase{"WriteFails", Answers::promptly, true, {}, receives_then_writes},
                      FaultCase{"ConnectionClosed", Answers::gone, false, {}, receives},
                      FaultCase{"CommandRefused", Answers::refusing, false, {}, receives},
                      FaultCase{"NoAnswerForASecond", Answers::later, false,
                                std::chrono::milliseconds(1000), receives}),
    test_support::case_name<FaultCase>);

TEST_F(SpeechDispatcherBackendTest, WhileTheDaemonIsAwayEachSpeakOnlyChecksForItAgain) {
  connect();
  daemon.state = DaemonState::absent;
  daemon.answers[1] = Answers::gone;

  say("gone");
  say("still gone");
  daemon.state = DaemonState::silent;
  say("hung");
  daemon.state = DaemonState::answering;
  say("back");
  say("and on");

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{
                              speak_write(1, "gone", true), on(1, "close"), "check", "check",
                              "check", "check", opened, on(2, set_priority), speak_write(2, "back"),
                              on(2, "receive"), speak_write(2, "and on", true)}));
}

TEST_F(SpeechDispatcherBackendTest, ADaemonThatAnswersTheCheckButNotTheOpenIsTriedAgainLater) {
  connect();
  daemon.answers[1] = Answers::gone;
  daemon.openFails = true;

  say("one");
  say("two");

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{speak_write(1, "one", true), on(1, "close"),
                                                    "check", opened, "check", opened}));
}

TEST_F(SpeechDispatcherBackendTest, ClosesOnceAndSaysNothingAfterwards) {
  connect();
  const platform::SpeechBackend copy = *backend;

  backend->close();
  backend->close();
  backend->say("too late", true);
  copy.say("too late", false);
  copy.say_and_wait("too late", 1.0);
  copy.close();

  EXPECT_EQ(daemon.calls, std::vector<std::string>{on(1, "close")});
}

struct WaitCase {
  const char* name;
  std::string events;
  int receives;
};

class SpeechDispatcherWaitTest : public SpeechDispatcherBackendTest,
                                 public ::testing::WithParamInterface<WaitCase> {};

TEST_P(SpeechDispatcherWaitTest, WaitsForTheEndOfItsOwnMessageThenStartsAfresh) {
  connect();
  say("earlier");
  daemon.events = GetParam().events;

  bounded(std::chrono::seconds(10), [&] { backend->say_and_wait("bye", 10.0); });
  say("after");

  std::vector<std::string> calls{
      speak_write(1, "earlier", true), on(1, "receive"),
      on(1,
         "CANCEL SELF\r\nSET SELF NOTIFICATION END on\r\nSET SELF NOTIFICATION CANCEL on\r\n"
         "SPEAK\r\n" +
             platform::ssip_data("bye"))};
  calls.insert(calls.end(), GetParam().receives, on(1, "receive"));
  calls.insert(calls.end(),
               {on(1, "close"), "check", opened, on(2, set_priority), speak_write(2, "after")});
  EXPECT_EQ(daemon.calls, calls);
}

// The message waited for is the second one: "earlier" is the first.
INSTANTIATE_TEST_SUITE_P(
    Events, SpeechDispatcherWaitTest,
    ::testing::Values(WaitCase{"Spoken", "702-2\r\n702-4\r\n702 END\r\n", 1},
                      WaitCase{"CutOff", "703-2\r\n703-4\r\n703 CANCELED\r\n", 1},
                      WaitCase{"OtherMessagesAndEventsFirst",
                               "703-1\r\n703-4\r\n703 CANCELED\r\n701-2\r\n701-4\r\n701 BEGIN\r\n",
                               2},
                      WaitCase{"NothingMore", "", 2}),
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

TEST(SpeakAndWaitTest, ABackendThatCannotWaitJustSpeaks) {
  const test_support::Fakes fakes;

  lib::speak_and_wait("bye", 10.0);

  EXPECT_EQ(fakes.speech->said, std::vector<std::string>{"bye"});
  EXPECT_EQ(fakes.speech->interrupted, std::vector<bool>{true});
}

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
                      DataCase{"DotAfterCarriageReturn", "one\r.two", "one\r.two\r\n.\r\n"}),
    test_support::case_name<DataCase>);

// ---- The real client library on real sockets --------------------------------------

// A Unix socket in a scratch directory that SPEECHD_ADDRESS points the
// client library at, and the library itself.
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

  // A daemon that answers does so at once; the patience only bounds the
  // wait for one that does not.
  DaemonState check(std::chrono::milliseconds patience = std::chrono::milliseconds(200)) {
    return api->check_daemon(SpeechClock::now() + patience);
  }

  test_support::ScratchDirectory scratch;
  std::filesystem::path socketPath = scratch.path / "sock";
  test_support::EnvironmentVariable daemon_address{"SPEECHD_ADDRESS",
                                                   "unix_socket:" + socketPath.string()};
  std::optional<platform::SpeechDispatcherApi> api;
  std::vector<int> sockets;
};

// Answers every line it gets on one accepted connection with `reply` while
// `answering` holds; reads on without answering afterwards.
void serve_lines(int listener, const char* reply, const std::atomic<bool>& answering) {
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
      if (answering) {
        send(connection, reply, std::strlen(reply), MSG_NOSIGNAL);
      }
    }
  }
  close(connection);
}

TEST_F(RealSocketTest, NothingListeningIsAnAbsentDaemon) {
  EXPECT_EQ(check(), DaemonState::absent);
}

TEST_F(RealSocketTest, AListenerThatHasNotAnsweredByTheDeadlineIsASilentDaemon) {
  listen_there();
  EXPECT_EQ(check(std::chrono::milliseconds(0)), DaemonState::silent);
}

TEST_F(RealSocketTest, AListenerThatAnswersIsADaemon) {
  const int listener = listen_there();
  const std::atomic<bool> answering = true;
  std::thread daemon(serve_lines, listener, "231 HAPPY HACKING\r\n", std::cref(answering));
  const DaemonState state = check();
  daemon.join();
  EXPECT_EQ(state, DaemonState::answering);
}

}  // namespace
