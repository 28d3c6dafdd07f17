// SPDX-License-Identifier: GPL-3.0-or-later
// The programs the game starts (the browser launcher, a speech daemon)
// start clean, whatever the game has done to its own process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "../../support/test_support.hpp"
#include "child_process.hpp"

namespace {

namespace platform = liborvellegames::platform;

constexpr unsigned long long standard_signals = (1ULL << 31) - 1;

// A signal set of /proc/<pid>/status, "<field>:<blanks><hex>".
unsigned long long signal_set(const std::string& report, const std::string& field) {
  const auto at = report.find(field + ":");
  return at == std::string::npos ? ~0ULL
                                 : std::stoull(report.substr(at + field.size() + 1), nullptr, 16);
}

// The game ignores SIGPIPE and holds descriptors of its own that are not
// closed on exec (a library may open one so).
class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = std::signal(SIGPIPE, SIG_IGN);
    leaked = dup2(open("/dev/null", O_RDONLY), 57);
    ASSERT_EQ(leaked, 57);
  }
  void TearDown() override {
    close(leaked);
    std::signal(SIGPIPE, previous);
  }

  // What the child says about itself: its ignored and blocked signals and
  // its descriptors.
  std::string child_report() {
    const std::string report = (scratch.path / "report").string();
    const pid_t child = platform::start_child(
        {"sh", "-c",
         // Read by the shell itself: a program it starts would see it in the midst of
         // starting that program, every signal blocked for the moment.
         "while read -r line; do case $line in SigIgn*|SigBlk*) echo \"$line\";; esac; done < "
         "/proc/$$/status "
         "> " +
             report + "; ls /proc/$$/fd >> " + report});
    EXPECT_GT(child, 0);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    std::ostringstream text;
    text << std::ifstream(report).rdbuf();
    return text.str();
  }

  test_support::ScratchDirectory scratch;
  void (*previous)(int) = SIG_DFL;
  int leaked = -1;
};

TEST_F(ChildProcessTest, StartsWithDefaultSignalsAndNoneOfTheGamesDescriptors) {
  const std::string report = child_report();

  // The C library keeps a few real-time signals of its own, above the
  // standard ones.
  EXPECT_EQ(signal_set(report, "SigIgn") & standard_signals, 0U) << report;
  EXPECT_EQ(signal_set(report, "SigBlk") & standard_signals, 0U) << report;
  EXPECT_EQ(report.find("\n57\n"), std::string::npos) << report;
}

TEST_F(ChildProcessTest, AProgramThatIsNotThereDoesNotStart) {
  EXPECT_EQ(platform::start_child({"pivotrix-no-such-program"}), -1);
}

}  // namespace
