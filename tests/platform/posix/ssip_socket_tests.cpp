// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../support/test_support.hpp"
#include "speech_dispatcher_client.hpp"

namespace {

namespace platform = liborvellegames::platform;
using platform::DaemonState;
using platform::SpeechClock;

// ---- The real sockets ------------------------------------------------------------

// A Unix socket in a scratch directory that SPEECHD_ADDRESS points the
// client library at, and the operations on it.
class RealSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    api = platform::load_speech_dispatcher_api(whyNot);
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
    // The address starts zeroed and one byte is held back from the copy, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Once the socket listens, the system completes connections by itself and queues them. A
    // client can therefore connect although nobody calls `accept`, which is how a daemon that
    // hangs is played.
    EXPECT_EQ(listen(socket, 8), 0);
    sockets.push_back(socket);
    return socket;
  }

  // The order of these members matters: the path is built from the directory and the variable from
  // the path. The variable is set before `SetUp` loads the library.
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
  // Received bytes need not end where a line does, so the rest is kept for the next round:
  // "ONE\r\nTWO" brings one reply and leaves "TWO" waiting for its line end.
  std::string pending;
  char buffer[512];
  ssize_t received = 0;
  while ((received = recv(connection, buffer, sizeof buffer, 0)) > 0) {
    pending.append(buffer, static_cast<std::size_t>(received));
    for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
      pending.erase(0, end + 2);
      // Without this flag, writing to a client that has already closed would raise SIGPIPE and end
      // the whole test program.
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
  std::string whyNot;
  EXPECT_FALSE(platform::connect_speech_dispatcher(*api, whyNot).has_value());
  EXPECT_EQ(whyNot, "the daemon does not answer in time");
}

TEST_F(RealSocketTest, AListenerThatAnswersIsADaemon) {
  const int listener = listen_there();
  std::thread daemon(serve_lines, listener, "200 OK\r\n");
  std::string whyNot;
  auto backend = platform::connect_speech_dispatcher(*api, whyNot);
  ASSERT_TRUE(backend.has_value()) << whyNot;
  backend->close();
  daemon.join();
}

// A daemon's command that never gets ready, as the client library would run
// it: starting it gives up at the deadline, and a start-up with no daemon
// listening keeps the start-up bound.
class DaemonStartTest : public RealSocketTest {
 protected:
  std::filesystem::path command = scratch.path / "daemon";
  test_support::EnvironmentVariable daemonCommand{"SPEECHD_CMD", command.string()};

  void SetUp() override {
    std::ofstream(command) << "#!/bin/sh\nexec sleep 10 </dev/null >/dev/null 2>&1\n";
    std::filesystem::permissions(command, std::filesystem::perms::owner_all);
    RealSocketTest::SetUp();
  }
};

TEST_F(DaemonStartTest, ADaemonThatNeverGetsReadyCostsTheStartUpNoMoreThanItsBound) {
  const auto start = SpeechClock::now();
  std::string whyNot;

  EXPECT_FALSE(platform::connect_speech_dispatcher(*api, whyNot).has_value());

  EXPECT_EQ(whyNot, "no daemon listens, and none could be started");
  EXPECT_LT(SpeechClock::now() - start, platform::startup_bound + std::chrono::seconds(2));
}

// A command that gets ready too late for the start-up, and then ends (as a
// daemon does once it has forked away), is collected, not left a zombie.
TEST_F(RealSocketTest, ADaemonsCommandThatEndsAfterTheDeadlineIsCollected) {
  const auto command = scratch.path / "late-daemon";
  const auto pidFile = scratch.path / "pid";
  std::ofstream(command) << "#!/bin/sh\necho $$ > '" << pidFile.string()
                         << "'\nexec sleep 2.5 </dev/null >/dev/null 2>&1\n";
  std::filesystem::permissions(command, std::filesystem::perms::owner_all);
  const test_support::EnvironmentVariable daemonCommand{"SPEECHD_CMD", command.string()};
  std::string whyNot;
  ASSERT_FALSE(platform::connect_speech_dispatcher(*api, whyNot).has_value());
  const std::string pid = test_support::read_file(pidFile);
  ASSERT_FALSE(pid.empty());

  const auto process = std::filesystem::path("/proc") / pid.substr(0, pid.find('\n'));
  const auto giveUp = SpeechClock::now() + std::chrono::seconds(10);
  while (std::filesystem::exists(process) && SpeechClock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(std::filesystem::exists(process))
      << "the command ended and is a zombie: " << test_support::read_file(process / "stat");
}

}  // namespace
