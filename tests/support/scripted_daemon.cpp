// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_daemon.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace test_support {

namespace platform = liborvellegames::platform;
using platform::DaemonState;
using platform::SpeechClock;

std::string on(int connection, const std::string& call) {
  return std::to_string(connection) + ": " + call;
}

std::string ScriptedDaemon::answer(int connection, const std::string& bytes) {
  unread[connection] += bytes;
  std::string& pending = unread[connection];
  const bool refusing = answers[connection] == Answers::refusing;
  std::string owed;
  bool& inData = dataOpen[connection];
  std::size_t start = 0;
  for (std::size_t end = 0; (end = pending.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = pending.substr(start, end - start);
    if (refusing || std::ranges::any_of(refuses, [&line, inData](const std::string& command) {
          return !inData && line.starts_with(command);
        })) {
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

platform::SpeechDispatcherApi ScriptedDaemon::api() {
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
          [this](SpeechClock::time_point deadline) {
            waitDeadlines.push_back(deadline);
            calls.emplace_back("spawn");
            clock += spawnTakes;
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

}  // namespace test_support
