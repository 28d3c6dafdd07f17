// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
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

// The client library, scripted: what each connection attempt and write
// gives, and every call in order. A connection attempt can be held until
// the test lets it go, as brltty starting holds one.
struct FakeClient {
  std::mutex mutex;
  std::condition_variable changed;
  Calls calls;
  bool present = true;
  std::deque<unsigned> widths;  // per connection attempt; 40 once they run out
  std::deque<bool> writes;      // per write; true once they run out
  bool holdConnecting = false;

  void note(std::string call) {
    calls.push_back(std::move(call));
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
};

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
            return width;
          },
      .write =
          [client](const std::wstring& cells, int cursorCell) {
            const std::lock_guard lock(client->mutex);
            const bool written = client->writes.empty() || client->writes.front();
            if (!client->writes.empty()) {
              client->writes.pop_front();
            }
            client->note("write " + std::string(cells.begin(), cells.end()) + " @" +
                         std::to_string(cursorCell) + (written ? "" : " failed"));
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
  const Calls expected{"load", "connect 40", "write 4 7 2 @3"};
  EXPECT_EQ(client->wait_for(expected), expected);
  display.close();
}

TEST(BrailleDisplay, AFailedWriteIsRetriedOnANewConnectionOnceTheServerIsBack) {
  const auto client = std::make_shared<FakeClient>();
  client->widths = {40, 0, 0, 20};
  client->writes = {true, false};
  const auto display = platform::serve_braille_display(api_of(client), quick_retry);
  display.show("start game", 0);
  client->wait_for({"load", "connect 40", "write start game @0"});
  display.show("instructions", 0);
  const Calls expected{
      "load",      "connect 40", "write start game @0", "write instructions @0 failed",
      "connect 0", "connect 0",  "connect 20",          "write instructions @0"};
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

INSTANTIATE_TEST_SUITE_P(
    Servers, ClosingBrailleDisplay,
    testing::Values(ClosingCase{"Connected", {40}, {"load", "connect 40", "write bye @0"}},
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

struct CellsCase {
  std::string name;
  std::string text;
  int cursorCell;
  unsigned width;
  std::wstring cells;
  int cursorCellShown;
};

struct BrailleCells : testing::TestWithParam<CellsCase> {};

TEST_P(BrailleCells, ShowTheTextAsFarAsItFitsAndTheCursorAlways) {
  const auto cells = platform::cells_for(GetParam().text, GetParam().cursorCell, GetParam().width);
  EXPECT_EQ(cells.cells, GetParam().cells);
  EXPECT_EQ(cells.cursorCell, GetParam().cursorCellShown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BrailleCells,
    testing::Values(CellsCase{"Fits", "4 7 2", 3, 40, L"4 7 2", 3},
                    CellsCase{"NoCursor", "start game", 0, 40, L"start game", 0},
                    CellsCase{"CutToTheWidth", "instructions", 0, 5, L"instr", 0},
                    CellsCase{"CursorOnTheLastCell", "1 2 3", 5, 5, L"1 2 3", 5},
                    // A small display moves along the row to the cursor.
                    CellsCase{"CursorBeyondTheEnd", "1 2 3 4 5 6 7 8 9", 17, 10, L" 5 6 7 8 9", 10},
                    CellsCase{"OneCellACharacter", "d\u00e9j\u00e0 \u20ac\U0001F600", 6, 40,
                              L"d\u00e9j\u00e0 \u20ac\U0001F600", 6}),
    test_support::case_name<CellsCase>);

}  // namespace
