// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../support/test_support.hpp"
#include "braille_client.hpp"

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;
using Calls = std::vector<std::string>;

// Long enough for any machine: only a worker that never acts runs into it.
constexpr auto patience = std::chrono::seconds(60);
constexpr std::chrono::milliseconds quick_retry{1};

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The client library, scripted: what each connection attempt and write
// gives, what the server sends meanwhile, and every call in order (with
// when it came). A connection attempt can be held until the test lets it
// go, as brltty starting holds one.
struct FakeClient {
  std::mutex mutex;
  std::condition_variable changed;
  Calls calls;
  std::vector<std::chrono::steady_clock::time_point> callTimes;
  bool present = true;
  std::deque<unsigned> widths;  // per connection attempt; 40 once they run out
  std::deque<bool> writes;      // per write; true once they run out
  bool holdConnecting = false;
  // The server's side of the connection: readable while news is unread.
  std::array<int, 2> server{-1, -1};
  platform::BrailleNews unread;
  bool newsUnread = false;

  FakeClient() {
    if (::pipe2(server.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
      throw std::runtime_error("no pipe for the fake server");
    }
  }
  ~FakeClient() {
    ::close(server[0]);
    ::close(server[1]);
  }
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  void note(std::string call) {
    calls.push_back(std::move(call));
    callTimes.push_back(std::chrono::steady_clock::now());
    changed.notify_all();
  }

  // The calls once there are as many as `expected` holds (or after a long
  // while, when the worker stopped short).
  Calls wait_for(const Calls& expected) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, patience, [&] { return calls.size() >= expected.size(); });
    return calls;
  }

  void let_connect() {
    const std::lock_guard lock(mutex);
    holdConnecting = false;
    changed.notify_all();
  }

  // The server sends keys and the display's width, as brltty does when a
  // key is pressed or its display comes back with another size.
  void send(const std::vector<platform::Pan>& pans, std::optional<unsigned> width) {
    const std::lock_guard lock(mutex);
    unread.pans.insert(unread.pans.end(), pans.begin(), pans.end());
    if (width) {
      unread.width = width;
    }
    newsUnread = true;
    const char byte = 1;
    ASSERT_EQ(::write(server[1], &byte, 1), 1);
  }
};

std::string cells_call(const std::string& cells, unsigned width, int cursorCell) {
  return "write " + cells + " /" + std::to_string(width) + " @" + std::to_string(cursorCell);
}

// The fake as the worker calls it; the worker may outlive the test by a
// moment, so it holds the fake too.
platform::BrailleClientApi api_of(const std::shared_ptr<FakeClient>& client) {
  return {
      .load =
          [client] {
            const std::lock_guard lock(client->mutex);
            client->note("load");
            return client->present;
          },
      .connect =
          [client] {
            std::unique_lock lock(client->mutex);
            client->changed.wait(lock, [client] { return !client->holdConnecting; });
            const unsigned width = client->widths.empty() ? 40 : client->widths.front();
            if (!client->widths.empty()) {
              client->widths.pop_front();
            }
            client->note("connect " + std::to_string(width));
            client->unread = {};
            return platform::BrailleConnection{.width = width, .descriptor = client->server[0]};
          },
      .read = [client]() -> std::optional<platform::BrailleNews> {
        const std::lock_guard lock(client->mutex);
        std::array<char, 64> drained{};
        while (::read(client->server[0], drained.data(), drained.size()) > 0) {
        }
        platform::BrailleNews news = std::exchange(client->unread, {});
        if (std::exchange(client->newsUnread, false)) {
          client->note("read " + std::to_string(news.pans.size()) +
                       (news.width ? " /" + std::to_string(*news.width) : ""));
        }
        return news;
      },
      .write =
          [client](const std::string& cells, unsigned width, int cursorCell) {
            const std::lock_guard lock(client->mutex);
            const bool written = client->writes.empty() || client->writes.front();
            if (!client->writes.empty()) {
              client->writes.pop_front();
            }
            client->note(cells_call(cells, width, cursorCell) + (written ? "" : " failed"));
            return written;
          },
      .disconnect =
          [client] {
            const std::lock_guard lock(client->mutex);
            client->note("disconnect");
          },
  };
}

TEST(BrailleDisplay, OnlyTheLatestTextIsWrittenOnceTheConnectionIsMade) {
  const auto client = std::make_shared<FakeClient>();
  client->holdConnecting = true;
  const auto display = platform::serve_braille_display(api_of(client), quick_retry);
  display.show("start game", 0);
  display.show("4 7 2", 3);
  client->let_connect();
  const Calls expected{"load", "connect 40", cells_call(padded("4 7 2", 40), 40, 3)};
  EXPECT_EQ(client->wait_for(expected), expected);
  display.close();
}

TEST(BrailleDisplay, AFailedWriteIsRetriedOnANewConnectionOnceTheServerIsBack) {
  const auto client = std::make_shared<FakeClient>();
  client->widths = {40, 0, 0, 20};
  client->writes = {true, false};
  const auto display = platform::serve_braille_display(api_of(client), quick_retry);
  display.show("start game", 0);
  client->wait_for({"load", "connect 40", "write"});
  display.show("instructions", 0);
  const Calls expected{"load",
                       "connect 40",
                       cells_call(padded("start game", 40), 40, 0),
                       cells_call(padded("instructions", 40), 40, 0) + " failed",
                       "connect 0",
                       "connect 0",
                       "connect 20",
                       cells_call(padded("instructions", 20), 20, 0)};
  EXPECT_EQ(client->wait_for(expected), expected);
  display.close();
}

// A server that takes each connection and fails each write (a brltty that
// crashes in a loop) is asked again only after the retry interval, as one
// that refuses connections.
TEST(BrailleDisplay, AfterAFailedWriteTheNextConnectionWaitsTheRetryInterval) {
  const auto client = std::make_shared<FakeClient>();
  client->writes = {false, false, true};
  constexpr std::chrono::milliseconds retry{150};
  const auto display = platform::serve_braille_display(api_of(client), retry);
  display.show("start game", 0);
  const std::string write = cells_call(padded("start game", 40), 40, 0);
  const Calls expected{"load",       "connect 40",      write + " failed",
                       "connect 40", write + " failed", "connect 40",
                       write};
  ASSERT_EQ(client->wait_for(expected), expected);
  display.close();
  const std::lock_guard lock(client->mutex);
  for (const std::size_t failed : {2U, 4U}) {
    EXPECT_GE(client->callTimes[failed + 1] - client->callTimes[failed], retry)
        << "connected again too soon after " << client->calls[failed];
  }
}

// The display's panning keys move the window along a line longer than the
// display; every key the server sends is read.
TEST(BrailleDisplay, PanningKeysMoveTheWindowAlongTheLine) {
  const auto client = std::make_shared<FakeClient>();
  client->widths = {10};
  const auto display = platform::serve_braille_display(api_of(client), quick_retry);
  display.show("Press Space to read the whole text", 0);
  client->wait_for({"load", "connect 10", "write"});
  client->send({platform::Pan::right}, std::nullopt);
  client->wait_for({"load", "connect 10", "write", "read", "write"});
  client->send({platform::Pan::right, platform::Pan::right, platform::Pan::left}, std::nullopt);
  const Calls expected{"load",
                       "connect 10",
                       cells_call("Press Spac", 10, 0),
                       "read 1",
                       cells_call("e to read ", 10, 0),
                       "read 3",
                       cells_call("the whole ", 10, 0)};
  EXPECT_EQ(client->wait_for(expected), expected);
  display.close();
}

// brltty reconnecting its display with another width: nothing is written
// while it has none, and the text comes back at the new width with the
// cursor in view.
TEST(BrailleDisplay, AChangeOfTheDisplaysSizeIsFollowed) {
  const auto client = std::make_shared<FakeClient>();
  const auto display = platform::serve_braille_display(api_of(client), quick_retry);
  const std::string row = "1 2 3 4 5 6 7 8 9";
  display.show(row, 15);
  client->wait_for({"load", "connect 40", "write"});
  client->send({}, 0);
  client->wait_for({"load", "connect 40", "write", "read"});
  client->send({}, 12);
  client->wait_for({"load", "connect 40", "write", "read", "read", "write"});
  client->send({}, 14);
  const Calls expected{"load",
                       "connect 40",
                       cells_call(padded(row, 40), 40, 15),
                       "read 0 /0",
                       "read 0 /12",
                       cells_call(padded("7 8 9", 12), 12, 3),
                       "read 0 /14",
                       cells_call(padded("8 9", 14), 14, 1)};
  EXPECT_EQ(client->wait_for(expected), expected);
  display.close();
}

struct ClosingCase {
  std::string name;
  std::deque<unsigned> widths;
  Calls calls;  // after showing "bye"
};

struct ClosingBrailleDisplay : testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingBrailleDisplay, GivesTheDisplayBackWhenItHasOne) {
  const auto client = std::make_shared<FakeClient>();
  client->widths = GetParam().widths;
  const auto display = platform::serve_braille_display(api_of(client), std::chrono::hours(1));
  display.show("bye", 0);
  client->wait_for(GetParam().calls);
  display.close();
  Calls expected = GetParam().calls;
  if (GetParam().widths.front() != 0) {
    expected.emplace_back("disconnect");
  }
  EXPECT_EQ(client->wait_for(expected), expected);
}

INSTANTIATE_TEST_SUITE_P(Servers, ClosingBrailleDisplay,
                         testing::Values(ClosingCase{"Connected",
                                                     {40},
                                                     {"load", "connect 40",
                                                      cells_call(padded("bye", 40), 40, 0)}},
                                         // Waiting for the next attempt, it ends at once.
                                         ClosingCase{"NoServer", {0}, {"load", "connect 0"}}),
                         test_support::case_name<ClosingCase>);

TEST(BrailleDisplay, WithoutTheClientLibraryNothingIsTriedAndNothingFails) {
  const auto client = std::make_shared<FakeClient>();
  client->present = false;
  const auto display = platform::serve_braille_display(api_of(client), quick_retry);
  display.show("start game", 0);
  display.close();
  EXPECT_EQ(client->wait_for({"load"}), Calls{"load"});
}

}  // namespace
