// SPDX-License-Identifier: GPL-3.0-or-later
// A case that never ends fails its program with a line naming it, long before
// the runner's own timeout ends the program without saying which case hung.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Every case ends within seconds, under Wine on busy cores too.
constexpr auto stuck_after = std::chrono::seconds(60);

struct CaseWatch {
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;
};

struct StuckCaseListener : testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& info) override {
    watch = std::make_shared<CaseWatch>();
    watcher = std::thread([running = watch,
                           name = std::string(info.test_suite_name()) + "." + info.name()] {
      std::unique_lock lock(running->lock);
      if (!running->changed.wait_for(lock, stuck_after, [&running] { return running->ended; })) {
        // Both streams: the case may be capturing either.
        for (std::FILE* stream : {stdout, stderr}) {
          std::fprintf(stream, "%s has not ended after %lld s: it is stuck, so its program ends.\n",
                       name.c_str(), static_cast<long long>(stuck_after.count()));
          std::fflush(stream);
        }
        std::_Exit(1);
      }
    });
  }

  void OnTestEnd(const testing::TestInfo&) override {
    {
      const std::lock_guard lock(watch->lock);
      watch->ended = true;
    }
    watch->changed.notify_all();
    watcher.join();
  }

  std::shared_ptr<CaseWatch> watch;
  std::thread watcher;
};

// The framework owns its listeners.
const bool listening = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new StuckCaseListener);
  return true;
}();

}  // namespace
