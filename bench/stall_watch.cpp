// SPDX-License-Identifier: GPL-3.0-or-later
// Started by bench/measure.py beside the game: one thread on each processor,
// at the audio thread's niceness, that sleeps PERIOD_NS at a time and notes
// every wake-up that comes more than a period late. A gap between the game's
// buffers that one of these threads saw too is the machine holding back
// whatever ran there (a virtual machine's processor can be stopped on its
// own), not the game starving its audio.
//
// Usage: stall_watch PERIOD_NS OUTPUT   (runs until SIGTERM or SIGINT, then
// writes "stall BEGIN_NS END_NS" lines to OUTPUT)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> stopping{false};

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

using Stalls = std::vector<std::pair<std::int64_t, std::int64_t>>;

void watch(int processor, std::int64_t period, Stalls& stalls) {
  cpu_set_t only{};
  CPU_ZERO(&only);
  CPU_SET(processor, &only);
  sched_setaffinity(0, sizeof only, &only);
  // SDL asks for the highest niceness for its audio thread, which it gets
  // when the account may; so does this.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -20);
  stalls.reserve(100000);
  const timespec sleepFor{0, static_cast<long>(period)};
  std::int64_t last = now_ns();
  while (!stopping) {
    nanosleep(&sleepFor, nullptr);
    const std::int64_t woke = now_ns();
    if (woke - last > 2 * period && stalls.size() < stalls.capacity()) {
      stalls.emplace_back(last, woke);
    }
    last = woke;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stall_watch PERIOD_NS OUTPUT\n");
    return 2;
  }
  const std::int64_t period = std::atoll(argv[1]);
  // The signals are taken by this thread alone, in sigwait below.
  sigset_t ending{};
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  const auto processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  std::vector<Stalls> stalls(static_cast<std::size_t>(processors));
  std::vector<std::thread> watchers;
  for (int processor = 0; processor < processors; ++processor) {
    watchers.emplace_back(watch, processor, period,
                          std::ref(stalls[static_cast<std::size_t>(processor)]));
  }
  int signal = 0;
  sigwait(&ending, &signal);
  stopping = true;
  for (auto& watcher : watchers) {
    watcher.join();
  }

  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    return 1;
  }
  for (const auto& oneProcessor : stalls) {
    for (const auto& [begin, end] : oneProcessor) {
      std::fprintf(out, "stall %lld %lld\n", static_cast<long long>(begin),
                   static_cast<long long>(end));
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
