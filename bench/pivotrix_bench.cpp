// SPDX-License-Identifier: GPL-3.0-or-later
// Speed and memory figures for the parts a player waits on: start-up's
// sound bank (the shipped sounds, and 10, 100 and 400 tones of 1 to 5 s on
// one thread and on every core), reading a text file, a puzzle key, and how
// much of a core a cut scene takes while it waits for the sound to end; what
// 32 sounds moved around the listener every 10 ms cost, and an idle
// real-time loop on poll_event.
//
// Run from the repository root (it reads sounds/ and files/): bench/run
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/events.hpp>
#include <string>
#include <vector>

#include "bench_sounds.hpp"
#include "puzzle.hpp"
#include "sound_bank.hpp"
#include "text_files.hpp"

namespace {

namespace lib = liborvellegames;

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

namespace fs = std::filesystem;

// Where the benchmark tones are kept between runs (made once, slowly).
fs::path toneCache;

// A directory of the first `count` cached tones, linked.
fs::path tone_directory(int count) {
  const fs::path directory = toneCache / ("set-" + std::to_string(count));
  if (!fs::exists(directory)) {
    bench::make_bench_sounds(toneCache / "all", count);
    const fs::path partial = toneCache / ("set-" + std::to_string(count) + "-partial");
    fs::remove_all(partial);
    fs::create_directories(partial);
    for (int n = 0; n < count; ++n) {
      const std::string name = "bench-" + std::to_string(n) + ".ogg";
      fs::create_symlink(fs::absolute(toneCache / "all" / name), partial / name);
    }
    fs::rename(partial, directory);
  }
  return directory;
}

void load_bank(benchmark::State& state, const fs::path& directory, unsigned threads) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const lib::SoundBank bank = lib::detail::load_sound_bank(directory, threads);
    bytes = 0;
    for (const auto& [name, sound] : bank) {
      bytes += sound->chunk->alen;
    }
  }
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  const double secondsOfAudio =
      static_cast<double>(bytes) / (SDL_AUDIO_BITSIZE(format) / 8 * channels) / frequency;
  state.counters["bank_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["audio_s"] = secondsOfAudio;
  // Linear in the audio when this stays put from 10 to 400 files.
  state.counters["audio_s_per_s"] = benchmark::Counter(
      secondsOfAudio * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoadSoundBank(benchmark::State& state) {
  load_bank(state, "sounds/", lib::detail::core_count());
}
BENCHMARK(BM_LoadSoundBank)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: the number of tones, the threads that decode them.
void BM_LoadTones(benchmark::State& state) {
  load_bank(state, tone_directory(static_cast<int>(state.range(0))),
            static_cast<unsigned>(state.range(1)));
}
BENCHMARK(BM_LoadTones)
    ->ArgsProduct({{10, 100, 400}, {1, 2}})
    ->ArgNames({"files", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadInstructions(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(lib::detail::read_text_file("files/instructions.txt"));
  }
}
BENCHMARK(BM_ReadInstructions)->Unit(benchmark::kMicrosecond);

void BM_SplitLargeText(benchmark::State& state) {
  std::string text;
  for (int line = 0; line < 100000; ++line) {
    text += "A line of a long text file, as a player might drop into files/.\r\n";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(lib::detail::split_lines(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitLargeText)->Unit(benchmark::kMillisecond);

void BM_PuzzleFlip(benchmark::State& state) {
  pivotrix::Puzzle puzzle{.numberList = {"9", "8", "7", "6", "5", "4", "3", "2", "1"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(pivotrix::press_key(puzzle, lib::Key::enter));
  }
}
BENCHMARK(BM_PuzzleFlip);

// The share of one core that a cut scene uses while the sound plays.
void BM_CutSceneCpuShare(benchmark::State& state) {
  lib::SoundBank bank{{"flip", lib::platform::load_sound("sounds/flip.ogg")}};
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    const double cpuStart = process_cpu_seconds();
    const Uint64 wallStart = SDL_GetPerformanceCounter();
    lib::cut_scene(bank, "flip");
    cpu += process_cpu_seconds() - cpuStart;
    wall += static_cast<double>(SDL_GetPerformanceCounter() - wallStart) /
            static_cast<double>(SDL_GetPerformanceFrequency());
  }
  state.counters["cpu_share_percent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}
BENCHMARK(BM_CutSceneCpuShare)->Unit(benchmark::kMillisecond)->Iterations(4);

// The share of one core the process takes over `seconds` of wall time while
// `step` runs every 10 ms.
template <typename Step>
double cpu_share_percent(double seconds, Step step) {
  const double cpuStart = process_cpu_seconds();
  const double wallStart = lib::now_seconds();
  for (double now = wallStart; now - wallStart < seconds; now = lib::now_seconds()) {
    step(now - wallStart);
    SDL_Delay(10);
  }
  return 100.0 * (process_cpu_seconds() - cpuStart) / (lib::now_seconds() - wallStart);
}

// 32 looping sounds, each placed anew every 10 ms on a circle around the
// listener, against the same sounds left where they started: the placing's
// cost in the mixer and in the calls. Goal: at most 2 % of one core more.
void BM_PlacedSoundsCpuShare(benchmark::State& state) {
  const lib::SoundBank bank{{"flip", lib::platform::load_sound("sounds/flip.ogg")}};
  double placed = 0.0;
  double still = 0.0;
  for (auto _ : state) {
    std::vector<lib::SoundHandle> handles;
    for (int n = 0; n < lib::platform::channel_count; ++n) {
      handles.push_back(*lib::play_sound(bank, "flip", {.volume = 0.5, .loop = true}));
    }
    still = cpu_share_percent(2.0, [](double) {});
    placed = cpu_share_percent(2.0, [&handles](double time) {
      for (std::size_t n = 0; n < handles.size(); ++n) {
        const double angle = time + static_cast<double>(n);
        lib::set_position(handles[n], 3.0 * std::cos(angle), 3.0 * std::sin(angle));
      }
    });
    lib::platform::stop_all_channels();
  }
  state.counters["placed_percent"] = placed;
  state.counters["unplaced_percent"] = still;
  state.counters["placing_percent"] = placed - still;
  state.SetLabel("goal: placing_percent <= 2");
}
BENCHMARK(BM_PlacedSoundsCpuShare)->Unit(benchmark::kMillisecond)->Iterations(1);

// A real-time game loop with nothing to do, waiting on poll_event, against a
// thread that only sleeps as long. Goal: no more CPU than the sleep. SDL
// sleeps in a wait only with a window shown, as a game has; with the dummy
// video driver (no DISPLAY) it looks every millisecond.
void BM_IdlePollEventCpuShare(benchmark::State& state) {
  SDL_Window* window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        320, 200, SDL_WINDOW_SHOWN);
  double polling = 0.0;
  double sleeping = 0.0;
  for (auto _ : state) {
    lib::platform::discard_events();
    const double start = lib::now_seconds();
    const double cpuStart = process_cpu_seconds();
    while (lib::now_seconds() - start < 2.0) {
      benchmark::DoNotOptimize(lib::poll_event(0.05));
    }
    polling = 100.0 * (process_cpu_seconds() - cpuStart) / (lib::now_seconds() - start);
    const double sleepCpuStart = process_cpu_seconds();
    SDL_Delay(2000);
    sleeping = 100.0 * (process_cpu_seconds() - sleepCpuStart) / 2.0;
  }
  SDL_DestroyWindow(window);
  state.counters["polling_percent"] = polling;
  state.counters["sleeping_percent"] = sleeping;
  state.SetLabel(std::string("goal: polling_percent ~ sleeping_percent; video driver ") +
                 SDL_GetCurrentVideoDriver());
}
BENCHMARK(BM_IdlePollEventCpuShare)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  toneCache = fs::absolute(argv[0]).parent_path().parent_path() / "bench-sounds";
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
    return 1;
  }
  lib::platform::open_mixer();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  lib::platform::close_mixer();
  SDL_Quit();
  return 0;
}
