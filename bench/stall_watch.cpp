// Started by bench/measure.py beside the game: one thread, at the audio
// thread's niceness, that sleeps PERIOD_NS at a time and notes every
// wake-up that comes more than a period late. A gap between the game's
// buffers that this process saw too is the machine stalling every thread,
// not the game starving its audio.
//
// Usage: stall_watch PERIOD_NS OUTPUT   (runs until SIGTERM or SIGINT, then
// writes "stall BEGIN_NS END_NS" lines to OUTPUT)
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace {

volatile std::sig_atomic_t stopping = 0;

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stall_watch PERIOD_NS OUTPUT\n");
    return 2;
  }
  const std::int64_t period = std::atoll(argv[1]);
  // SDL asks for the highest niceness for its audio thread; it gets it when
  // the account may, and so does this.
  setpriority(PRIO_PROCESS, 0, -20);
  std::signal(SIGTERM, [](int) { stopping = 1; });
  std::signal(SIGINT, [](int) { stopping = 1; });

  std::vector<std::pair<std::int64_t, std::int64_t>> stalls;
  stalls.reserve(100000);
  const timespec sleep_for{0, static_cast<long>(period)};
  std::int64_t last = now_ns();
  while (stopping == 0) {
    nanosleep(&sleep_for, nullptr);
    const std::int64_t woke = now_ns();
    if (woke - last > 2 * period && stalls.size() < stalls.capacity()) {
      stalls.emplace_back(last, woke);
    }
    last = woke;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    return 1;
  }
  for (const auto& [begin, end] : stalls) {
    std::fprintf(out, "stall %lld %lld\n", static_cast<long long>(begin),
                 static_cast<long long>(end));
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
