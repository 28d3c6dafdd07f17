// SPDX-License-Identifier: GPL-3.0-or-later
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <liborvellegames/platform/braille_display.hpp>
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
  bool connecting = false;   // a connection attempt is being held
  bool interrupted = false;  // the display closed while the worker worked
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

  // True once the worker is held in a connection attempt.
  bool wait_until_connecting() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, patience, [&] { return connecting; });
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
            client->connecting = true;
            client->changed.notify_all();
            client->changed.wait(
                lock, [client] { return !client->holdConnecting || client->interrupted; });
            client->connecting = false;
            if (client->interrupted) {
              client->note("connect cut short");
              return platform::BrailleConnection{};
            }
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
      .interrupt =
          [client] {
            const std::lock_guard lock(client->mutex);
            client->interrupted = true;
            client->changed.notify_all();
          },
  };
}

TEST(BrailleDisplay, OnlyTheLatestTextIsWrittenOnceTheConnectionIsMade) {
  const auto client = std::make_shared<FakeClient>();
  client->holdConnecting = true;
  const auto display = platform::serve_braille_display(api_of(client), quick_retry);
  display.show("start game", 0);
  // The second text comes while the worker is held connecting, the first before.
  ASSERT_TRUE(client->wait_until_connecting());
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

// A server slow to answer holds the worker in its connection attempt: closing
// cuts it short and waits for the worker, which makes no call afterwards.
TEST(BrailleDisplay, ClosingCutsAConnectionAttemptShortAndEndsTheWorker) {
  const auto client = std::make_shared<FakeClient>();
  client->holdConnecting = true;
  auto display = platform::serve_braille_display(api_of(client), quick_retry);
  display.show("start game", 0);
  ASSERT_TRUE(client->wait_until_connecting());
  display.close();
  {
    const std::lock_guard lock(client->mutex);
    EXPECT_EQ(client->calls, (Calls{"load", "connect cut short"}));
  }
  // Nothing starts again: a text shown after closing goes nowhere.
  display.show("instructions", 0);
  display = {};
  const std::lock_guard lock(client->mutex);
  EXPECT_EQ(client->calls, (Calls{"load", "connect cut short"}));
}

TEST(BrailleDisplay, WithoutTheClientLibraryNothingIsTriedAndNothingFails) {
  const auto client = std::make_shared<FakeClient>();
  client->present = false;
  const auto display = platform::serve_braille_display(api_of(client), quick_retry);
  display.show("start game", 0);
  display.close();
  EXPECT_EQ(client->wait_for({"load"}), Calls{"load"});
}

// ---- The real client library ------------------------------------------------------

// A BrlAPI server at BRLAPI_HOST that takes the connection and never answers: the
// display's close is not held, and the worker has let go of the server when it returns.
TEST(BrlapiDisplay, AServerThatNeverAnswersHoldsNeitherTheCloseNorTheWorker) {
  if (void* library = dlopen("libbrlapi.so.0.8", RTLD_NOW | RTLD_LOCAL)) {
    dlclose(library);
  } else {
    GTEST_SKIP() << "libbrlapi.so.0.8 is not installed";
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int offset = 2000;
  for (; offset < 3000; ++offset) {
    address.sin_port = htons(static_cast<std::uint16_t>(4101 + offset));
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      break;
    }
  }
  ASSERT_EQ(::listen(listener, 4), 0);
  const test_support::EnvironmentVariable host("BRLAPI_HOST",
                                               "127.0.0.1:" + std::to_string(offset));
  auto display = platform::open_braille_display();
  display.show("start game", 0);
  pollfd waiting{.fd = listener, .events = POLLIN, .revents = 0};
  ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "the display never tried the server";
  const int accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);

  const auto start = std::chrono::steady_clock::now();
  display.close();
  const auto closing = std::chrono::steady_clock::now() - start;

  EXPECT_LT(closing, std::chrono::milliseconds(500));
  pollfd server{.fd = accepted, .events = POLLIN, .revents = 0};
  std::array<char, 16> bytes{};
  EXPECT_TRUE(::poll(&server, 1, 0) == 1 && ::read(accepted, bytes.data(), bytes.size()) == 0)
      << "the worker still holds the connection";
  ::close(accepted);
  ::close(listener);
}

}  // namespace
