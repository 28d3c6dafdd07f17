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
#include <future>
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

// A scripted daemon behind the client library. `state` is what a check
// finds, `failing` the calls that fail as a dead or silent daemon makes them
// fail (every call whose note starts with one of them), and `events` the lines it sends once asked
// to. Every call is noted as "<connection>: <call>", the connections numbered from 1 in the order
// they were opened, and the deadline of every wait is kept.
struct ScriptedDaemon {
  DaemonState state = DaemonState::answering;
  bool open_fails = false;
  std::set<std::string> failing;
  std::deque<std::string> events;
  std::vector<std::string> calls;
  std::vector<SpeechClock::time_point> wait_deadlines;  // time_point::max() for no bound

  std::deque<SPDConnection> connections;
  std::map<const SPDConnection*, SpeechClock::time_point> bounds;
  int messages = 0;

  std::string tag(const SPDConnection* connection) const {
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (&connections[i] == connection) {
        return std::to_string(i + 1);
      }
    }
    return "foreign";
  }

  // Notes `call` on `connection` and whether it fails.
  bool call_fails(const SPDConnection* connection, const std::string& call) {
    const std::string tagged = tag(connection) + ": " + call;
    calls.push_back(tagged);
    const auto bound = bounds.find(connection);
    wait_deadlines.push_back(bound == bounds.end() ? SpeechClock::time_point::max()
                                                   : bound->second);
    return std::ranges::any_of(
        failing, [&](const std::string& prefix) { return tagged.starts_with(prefix); });
  }

  platform::SpeechDispatcherApi api() {
    return {
        .open = [this](const char* client, const char* connection, const char*,
                       SPDConnectionMode mode) -> SPDConnection* {
          calls.push_back(std::string("open ") + client + " " + connection +
                          (mode == SPD_MODE_SINGLE ? "" : " threaded"));
          if (open_fails) {
            return nullptr;
          }
          return &connections.emplace_back();
        },
        .execute_command =
            [this](SPDConnection* connection, const char* command) {
              return call_fails(connection, command) ? -1 : 0;
            },
        .send_data = [this](SPDConnection* connection, const char* data, int wait) -> char* {
          if (call_fails(connection, std::string("data ") + data) || wait != SPD_WAIT_REPLY) {
            return nullptr;
          }
          const std::string reply =
              "225-" + std::to_string(++messages) + "\r\n225 OK MESSAGE QUEUED\r\n";
          return strdup(reply.c_str());
        },
        .close = [this](SPDConnection* connection) { call_fails(connection, "close"); },
        .check_daemon =
            [this](SpeechClock::time_point deadline) {
              calls.emplace_back("check");
              wait_deadlines.push_back(deadline);
              return state;
            },
        .bound_waits =
            [this](SPDConnection* connection, SpeechClock::time_point deadline) {
              bounds[connection] = deadline;
              return true;
            },
        .read_line = [this](SPDConnection* connection) -> std::optional<std::string> {
          if (call_fails(connection, "read") || events.empty()) {
            return std::nullopt;
          }
          std::string line = events.front();
          events.pop_front();
          return line;
        },
    };
  }
};

const std::string opened = "open liborvellegames main";

// The data call that says `text` on connection `connection`.
std::string data(int connection, const std::string& text) {
  return std::to_string(connection) + ": data " + platform::ssip_data(text);
}

std::string on(int connection, const std::string& call) {
  return std::to_string(connection) + ": " + call;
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
    daemon.wait_deadlines.clear();
    const auto before = SpeechClock::now();
    act();
    const auto after = SpeechClock::now();
    for (const auto deadline : daemon.wait_deadlines) {
      EXPECT_GE(deadline, before) << "a wait kept the bound of an earlier call";
      EXPECT_LE(deadline, after + bound) << "a wait outlasted its bound";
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
  std::set<std::string> failing;
  bool connected;
  std::vector<std::string> calls;
};

class SpeechDispatcherStartTest : public SpeechDispatcherBackendTest,
                                  public ::testing::WithParamInterface<StartCase> {};

TEST_P(SpeechDispatcherStartTest, ConnectsOnlyToADaemonThatAnswers) {
  daemon.state = GetParam().state;
  daemon.open_fails = GetParam().openFails;
  daemon.failing = GetParam().failing;

  bounded(std::chrono::seconds(1),
          [&] { backend = platform::connect_speech_dispatcher(daemon.api()); });

  EXPECT_EQ(backend.has_value(), GetParam().connected);
  EXPECT_EQ(daemon.calls, GetParam().calls);
}

const std::string set_priority = "SET SELF PRIORITY MESSAGE";

INSTANTIATE_TEST_SUITE_P(
    Daemons, SpeechDispatcherStartTest,
    ::testing::Values(
        StartCase{"Answering",
                  DaemonState::answering,
                  false,
                  {},
                  true,
                  {"check", opened, on(1, set_priority)}},
        // The library's open may still start a daemon where none listens.
        StartCase{"AbsentAndStartedByTheLibrary",
                  DaemonState::absent,
                  false,
                  {},
                  true,
                  {"check", opened, on(1, set_priority)}},
        StartCase{"AbsentAndNotStarted", DaemonState::absent, true, {}, false, {"check", opened}},
        StartCase{"Silent", DaemonState::silent, false, {}, false, {"check"}},
        StartCase{"PriorityRefused",
                  DaemonState::answering,
                  false,
                  {on(1, set_priority)},
                  false,
                  {"check", opened, on(1, set_priority), on(1, "close")}}),
    test_support::case_name<StartCase>);

TEST_F(SpeechDispatcherBackendTest, SetsThePriorityOnceAndSendsOnlyCancelAndTheMessage) {
  connect();

  say("Level 2.\nThree moves left.");
  say("queued", false);

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{on(1, "CANCEL SELF"), on(1, "SPEAK"),
                                                    data(1, "Level 2.\nThree moves left."),
                                                    on(1, "SPEAK"), data(1, "queued")}));
}

struct FaultCase {
  const char* name;
  std::string failing;
  std::vector<std::string> callsUntilTheFault;
};

class SpeechDispatcherFaultTest : public SpeechDispatcherBackendTest,
                                  public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SpeechDispatcherFaultTest, SaysTheTextOnANewConnectionWithTheSamePriorityAndName) {
  connect();
  daemon.failing = {GetParam().failing};

  say("hello");
  say("again");

  std::vector<std::string> calls = GetParam().callsUntilTheFault;
  calls.insert(calls.end(),
               {on(1, "close"), "check", opened, on(2, set_priority), on(2, "SPEAK"),
                data(2, "hello"), on(2, "CANCEL SELF"), on(2, "SPEAK"), data(2, "again")});
  EXPECT_EQ(daemon.calls, calls);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SpeechDispatcherFaultTest,
    ::testing::Values(
        FaultCase{"Cancel", on(1, "CANCEL SELF"), {on(1, "CANCEL SELF")}},
        FaultCase{"Speak", on(1, "SPEAK"), {on(1, "CANCEL SELF"), on(1, "SPEAK")}},
        FaultCase{"Data", on(1, "data"), {on(1, "CANCEL SELF"), on(1, "SPEAK"), data(1, "hello")}}),
    test_support::case_name<FaultCase>);

TEST_F(SpeechDispatcherBackendTest, WhileTheDaemonIsAwayEachSpeakOnlyChecksForItAgain) {
  connect();
  daemon.state = DaemonState::absent;
  daemon.failing = {"1:"};

  say("gone");
  say("still gone");
  daemon.state = DaemonState::silent;
  say("hung");
  daemon.state = DaemonState::answering;
  say("back");
  say("and on");

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{
                              on(1, "CANCEL SELF"), on(1, "close"), "check", "check", "check",
                              "check", opened, on(2, set_priority), on(2, "SPEAK"), data(2, "back"),
                              on(2, "CANCEL SELF"), on(2, "SPEAK"), data(2, "and on")}));
}

TEST_F(SpeechDispatcherBackendTest, ADaemonThatAnswersTheCheckButNotTheOpenIsTriedAgainLater) {
  connect();
  daemon.failing = {"1:"};
  daemon.open_fails = true;

  say("one");
  say("two");

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{on(1, "CANCEL SELF"), on(1, "close"), "check",
                                                    opened, "check", opened}));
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
  std::deque<std::string> events;
  int reads;
};

class SpeechDispatcherWaitTest : public SpeechDispatcherBackendTest,
                                 public ::testing::WithParamInterface<WaitCase> {};

TEST_P(SpeechDispatcherWaitTest, WaitsForTheEndOfItsOwnMessageThenStartsAfresh) {
  connect();
  daemon.events = GetParam().events;

  bounded(std::chrono::seconds(10), [&] { backend->say_and_wait("bye", 10.0); });
  say("after");

  std::vector<std::string> calls{on(1, "CANCEL SELF"), on(1, "SET SELF NOTIFICATION END on"),
                                 on(1, "SET SELF NOTIFICATION CANCEL on"), on(1, "SPEAK"),
                                 data(1, "bye")};
  calls.insert(calls.end(), GetParam().reads, on(1, "read"));
  calls.insert(calls.end(), {on(1, "close"), "check", opened, on(2, set_priority), on(2, "SPEAK"),
                             data(2, "after")});
  EXPECT_EQ(daemon.calls, calls);
}

INSTANTIATE_TEST_SUITE_P(
    Events, SpeechDispatcherWaitTest,
    ::testing::Values(WaitCase{"Spoken", {"702-1", "702-4", "702 END", "702-1"}, 3},
                      WaitCase{"CutOff", {"703-1", "703-4", "703 CANCELED"}, 3},
                      WaitCase{"OtherMessagesAndEventsFirst",
                               {"702-7", "702-4", "702 END", "701-1", "701-4", "701 BEGIN", "702-1",
                                "702-4", "702 END"},
                               9},
                      WaitCase{"ConnectionLost", {"702-1"}, 2}),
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

  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{on(1, "SPEAK"), data(1, "hello"), on(1, "close")}));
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
    if (const char* address = std::getenv("SPEECHD_ADDRESS")) {
      previousAddress = address;
    }
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + socketPath.string()).c_str(), 1);
  }
  void TearDown() override {
    if (previousAddress) {
      setenv("SPEECHD_ADDRESS", previousAddress->c_str(), 1);
    } else {
      unsetenv("SPEECHD_ADDRESS");
    }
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

  DaemonState check() {
    return api->check_daemon(SpeechClock::now() + std::chrono::milliseconds(200));
  }

  test_support::ScratchDirectory scratch;
  std::filesystem::path socketPath = scratch.path / "sock";
  std::optional<platform::SpeechDispatcherApi> api;
  std::optional<std::string> previousAddress;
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

TEST_F(RealSocketTest, AListenerThatNeverAnswersIsASilentDaemon) {
  listen_there();
  EXPECT_EQ(check(), DaemonState::silent);
}

TEST_F(RealSocketTest, AListenerThatAnswersIsADaemon) {
  const int listener = listen_there();
  const std::atomic<bool> answering = true;
  std::thread daemon(serve_lines, listener, "231 HAPPY HACKING\r\n", std::cref(answering));
  const DaemonState state = check();
  daemon.join();
  EXPECT_EQ(state, DaemonState::answering);
}

TEST_F(RealSocketTest, ASpeakToADaemonThatStopsAnsweringReturnsAndNoLongerConnects) {
  const int listener = listen_there();
  std::atomic<bool> answering = true;
  // The first connection is the check, the second the library's own.
  std::thread check_answer(serve_lines, listener, "231 HAPPY HACKING\r\n", std::cref(answering));
  auto connect =
      std::async(std::launch::async, [&] { return platform::connect_speech_dispatcher(*api); });
  check_answer.join();
  std::thread daemon(serve_lines, listener, "200 OK\r\n", std::cref(answering));
  const auto backend = connect.get();
  ASSERT_TRUE(backend.has_value());

  answering = false;
  backend->say("nobody hears this", true);
  backend->say("nor this", true);
  backend->close();
  daemon.join();
}

// initialize_library() with no speech service at all needs both client
// libraries hidden from the process; the end-to-end tests run the game that
// way.

}  // namespace
