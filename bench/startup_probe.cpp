// SPDX-License-Identifier: GPL-3.0-or-later
// A probe preloaded into the real game (LD_PRELOAD) by bench/measure.py: it
// stamps the start and end of each start-up step on the monotonic clock and
// watches every buffer the mixer hands to the audio device, so the benchmark
// can tell where the time goes without the game knowing. It writes to the
// file named by PIVOTRIX_PROBE_LOG, one "name nanoseconds [value]" a line;
// the buffers are written when the program ends.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int logFd = -1;

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void note(const char* name, std::int64_t value = 0) {
  if (logFd < 0) {
    return;
  }
  char line[128];
  const int length = std::snprintf(line, sizeof line, "%s %lld %lld\n", name,
                                   static_cast<long long>(now_ns()), static_cast<long long>(value));
  if (length > 0 && write(logFd, line, static_cast<std::size_t>(length)) < 0) {
    logFd = -1;
  }
}

template <typename Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// One entry per mixed buffer: when it was handed over, and whether it held
// any sound. Only the pages in use count towards the game's memory.
constexpr std::size_t max_buffers = 1 << 20;
std::array<std::int64_t, max_buffers> bufferTimes;
std::array<bool, max_buffers> bufferAudible;
std::atomic<std::size_t> bufferCount{0};
int bufferBytes = 0;

void after_mix(void* /*unused*/, Uint8* stream, int length) {
  const std::size_t index = bufferCount.load(std::memory_order_relaxed);
  if (index >= max_buffers) {
    return;
  }
  bool audible = false;
  for (int i = 0; i < length && !audible; ++i) {
    audible = stream[i] != 0;
  }
  bufferTimes[index] = now_ns();
  bufferAudible[index] = audible;
  bufferBytes = length;
  bufferCount.store(index + 1, std::memory_order_release);
}

void write_buffers() {
  // The programs the game starts inherit the probe: only the one that mixed
  // writes its buffers.
  if (logFd < 0 || bufferBytes == 0) {
    return;
  }
  const std::size_t count = bufferCount.load(std::memory_order_acquire);
  note("buffer_bytes", bufferBytes);
  for (std::size_t i = 0; i < count; ++i) {
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "buffer %lld %d\n", static_cast<long long>(bufferTimes[i]),
                      bufferAudible[i] ? 1 : 0);
    if (length > 0 && write(logFd, line, static_cast<std::size_t>(length)) < 0) {
      return;
    }
  }
}

// SDL_mixer may call its own entry points through the same names: only the
// game's outermost call is stamped.
thread_local int depth = 0;

template <typename Call>
auto stamped(const char* begin, const char* end, Call call) {
  if (depth > 0) {
    return call();
  }
  ++depth;
  note(begin);
  auto result = call();
  if (end != nullptr) {
    note(end);
  }
  --depth;
  return result;
}

void mixer_opened() {
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  note("mixer_frequency", frequency);
  note("mixer_frame_bytes", SDL_AUDIO_BITSIZE(format) / 8 * channels);
  Mix_SetPostMix(after_mix, nullptr);
}

}  // namespace

extern "C" {

using MainFunction = int (*)(int, char**, char**);
using StartMain = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);

// Runs once every library is loaded and initialised, just before main.
int __libc_start_main(MainFunction mainFunction, int argc, char** argv, void (*init)(),
                      void (*fini)(), void (*rtldFini)(), void* stackEnd) {
  if (const char* path = std::getenv("PIVOTRIX_PROBE_LOG")) {
    logFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  note("libraries_loaded");
  std::atexit([] {
    note("exit");
    write_buffers();
  });
  static const auto start = next_definition<StartMain>("__libc_start_main");
  return start(mainFunction, argc, argv, init, fini, rtldFini, stackEnd);
}

int SDL_Init(Uint32 flags) {
  static const auto real = next_definition<int (*)(Uint32)>("SDL_Init");
  note("sdl_init_begin");
  const int result = real(flags);
  note("sdl_init_end");
  return result;
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  static const auto real =
      next_definition<SDL_Window* (*)(const char*, int, int, int, int, Uint32)>("SDL_CreateWindow");
  note("window_begin");
  SDL_Window* window = real(title, x, y, w, h, flags);
  note("window_end");
  return window;
}

int Mix_OpenAudioDevice(int frequency, Uint16 format, int channels, int chunksize,
                        const char* device, int allowedChanges) {
  static const auto real =
      next_definition<int (*)(int, Uint16, int, int, const char*, int)>("Mix_OpenAudioDevice");
  const bool outermost = depth == 0;
  const int result = stamped("mixer_begin", "mixer_end", [&] {
    return real(frequency, format, channels, chunksize, device, allowedChanges);
  });
  if (result == 0 && outermost) {
    mixer_opened();
  }
  return result;
}

int Mix_PlayChannel(int channel, Mix_Chunk* chunk, int loops) {
  static const auto real = next_definition<int (*)(int, Mix_Chunk*, int)>("Mix_PlayChannel");
  return stamped("play", nullptr, [&] { return real(channel, chunk, loops); });
}

// Each of the game's decoding threads calls this as it ends (SDL's own
// threads do too, as they end).
void SDL_TLSCleanup() {
  static const auto real = next_definition<void (*)()>("SDL_TLSCleanup");
  note("thread_end");
  real();
}

Mix_Music* Mix_LoadMUS(const char* file) {
  static const auto real = next_definition<Mix_Music* (*)(const char*)>("Mix_LoadMUS");
  return stamped("music_load_begin", "music_load_end", [&] { return real(file); });
}

Mix_Music* Mix_LoadMUS_RW(SDL_RWops* src, int freesrc) {
  static const auto real = next_definition<Mix_Music* (*)(SDL_RWops*, int)>("Mix_LoadMUS_RW");
  return stamped("music_load_begin", "music_load_end", [&] { return real(src, freesrc); });
}

}  // extern "C"
