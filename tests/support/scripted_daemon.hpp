// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted Speech Dispatcher daemon behind the client's socket operations,
// and the fixture that connects the Speech Dispatcher backend to it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "speech_dispatcher_client.hpp"
#include "test_support.hpp"

namespace test_support {

// How a scripted connection's daemon answers.
enum class Answers {
  promptly,
  later,     // holds its replies until told otherwise
  refusing,  // answers every command with an error
  gone,      // the connection is closed
};

// A call as the scripted daemon notes it: "<connection>: <call>".
std::string on(int connection, const std::string& call);

// A scripted daemon behind the socket operations, on a clock of its own.
// Connecting finds `state`; connections are numbered from 1 in the order
// made, and each answers as `answers` says (promptly by default). A write
// fails on a connection in `unwritable` and takes at most `takesAtMost`
// bytes, and answers the commands in `refuses` with an error. Each message taken begins at once
// while `beginning`; `events` go out after the replies of the next message, `earlyEvents` before
// them. Every call is noted as "<connection>: <call>" (a write as its bytes), the writes that went
// through are kept, and so is the deadline of every wait; a wait lasts to its deadline.
struct ScriptedDaemon {
  liborvellegames::platform::DaemonState state = liborvellegames::platform::DaemonState::answering;
  bool spawns = false;
  // How long a daemon it spawns takes to start, on its clock.
  liborvellegames::platform::SpeechClock::duration spawnTakes{};
  std::map<int, Answers> answers;
  std::set<int> unwritable;
  std::size_t takesAtMost = std::string::npos;
  // Commands, by how their lines start, that every connection refuses.
  std::set<std::string> refuses;
  bool beginning = true;
  std::string events;
  std::string earlyEvents;
  liborvellegames::platform::SpeechClock::time_point clock =
      liborvellegames::platform::SpeechClock::time_point(std::chrono::hours(1));
  std::vector<std::string> calls;
  std::vector<std::string> written;  // the writes that went through
  std::vector<liborvellegames::platform::SpeechClock::time_point> waitDeadlines;

  int connections = 0;
  std::map<int, std::string> replies;
  std::map<int, std::string> unread;  // bytes of a line not yet complete
  std::map<int, bool> dataOpen;       // inside a SPEAK's data
  int messages = 0;

  // The replies a daemon owes for the complete lines of `bytes`.
  std::string answer(int connection, const std::string& bytes);
  liborvellegames::platform::SpeechDispatcherApi api();
};

class SpeechDispatcherBackendTest : public ::testing::Test {
 protected:
  // A locale without a region: the connection asks for no language.
  EnvironmentVariable locale{"LC_ALL", "C"};
  Fakes fakes;
  ScriptedDaemon daemon;
  std::optional<liborvellegames::platform::SpeechBackend> backend;

  // Connects to a daemon that answers and forgets the calls that took.
  void connect() {
    std::string whyNot;
    backend = liborvellegames::platform::connect_speech_dispatcher(daemon.api(), whyNot);
    ASSERT_TRUE(backend.has_value()) << whyNot;
    daemon.calls.clear();
  }

  // Runs `act` and checks that it waited on the daemon only within `bound`
  // of its start.
  template <typename Act>
  void bounded(liborvellegames::platform::SpeechClock::duration bound, Act act) {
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
    bounded(liborvellegames::platform::speak_bound,
            [&] { wentOut = backend->say(text, interrupt); });
    return wentOut;
  }
};

}  // namespace test_support
