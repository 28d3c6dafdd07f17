// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include "../support/test_support.hpp"

namespace {

namespace lib = liborvellegames;
using test_support::Key;

// A queue on the test's clock: each wait asks for some milliseconds and either
// ends at the next event, when it comes within them, or after them all.
class PollEventTest : public ::testing::Test {
 protected:
  PollEventTest()
      : scripted(test_support::services_with([this](auto& services) {
          services.events.waitTimeout = [this](int milliseconds) -> std::optional<lib::Event> {
            waits.push_back(milliseconds);
            const double end = fakes.now + milliseconds / 1000.0;
            if (arrivalAt && *arrivalAt <= end) {
              fakes.now = std::max(fakes.now, *arrivalAt);
              arrivalAt.reset();
              return test_support::press(Key::space);
            }
            fakes.now = end;
            return std::nullopt;
          };
        })) {}

  double waited() const { return std::accumulate(waits.begin(), waits.end(), 0) / 1000.0; }

  test_support::Fakes fakes;
  std::optional<double> arrivalAt;
  std::vector<int> waits;
  lib::detail::ScopedServices scripted;
};

TEST_F(PollEventTest, NothingWithinTheTimeoutWaitsItOutInSleepsNotSpins) {
  fakes.now = 100.0;

  EXPECT_EQ(lib::poll_event(0.6), std::nullopt);

  EXPECT_DOUBLE_EQ(fakes.now, 100.6);
  EXPECT_DOUBLE_EQ(waited(), 0.6);
  // A few long waits, no tight polling.
  EXPECT_LE(waits.size(), 3U);
}

TEST_F(PollEventTest, AnEventEndsTheWaitAtOnce) {
  arrivalAt = 0.3;

  const auto event = lib::poll_event(2.0);

  ASSERT_TRUE(event);
  EXPECT_TRUE(event->keyPress);
  EXPECT_EQ(event->key, Key::space);
  EXPECT_DOUBLE_EQ(fakes.now, 0.3);
}

TEST_F(PollEventTest, ZeroNegativeAndNanDoNotWait) {
  for (const double timeout : {0.0, -1.0, std::nan("")}) {
    waits.clear();
    EXPECT_EQ(lib::poll_event(timeout), std::nullopt);
    EXPECT_EQ(waits, std::vector<int>{0});
  }
  arrivalAt = 0.0;
  EXPECT_TRUE(lib::poll_event(0.0));
}

// An event that comes a minute later still comes, through waits of a bounded
// length.
TEST_F(PollEventTest, AnInfiniteTimeoutWaitsForTheEvent) {
  arrivalAt = 60.0;

  EXPECT_TRUE(lib::poll_event(std::numeric_limits<double>::infinity()));

  EXPECT_DOUBLE_EQ(fakes.now, 60.0);
}

}  // namespace
