// SPDX-License-Identifier: GPL-3.0-or-later
// The memory decoded sounds take: it goes back with the sounds, and a file
// being converted takes little more than its result.
#include <SDL_mixer.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <liborvellegames/platform/audio.hpp>
#include <string>

#include "../support/test_support.hpp"
#include "sound_bank.hpp"

namespace {

namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;

constexpr int sounds_loaded_one_by_one = 100;

class SoundMemoryTest : public test_support::SdlTest {
 protected:
  void SetUp() override {
    // The base class sets up first, and the directory must exist before a test copies sounds into
    // it.
    SdlTest::SetUp();
    fs::create_directories(sounds);
  }

  test_support::ScratchDirectory scratch;
  fs::path sounds = scratch.path / "sounds";
};

TEST_F(SoundMemoryTest, ASoundsMemoryGoesBackWithItsLastHolder) {
  // Measured against the level at the start and not against zero, so sounds held elsewhere in the
  // process do not upset the test.
  const std::size_t before = platform::sample_memory_bytes();
  for (int n = 0; n < sounds_loaded_one_by_one; ++n) {
    // A file of its own each time: decoded sounds are remembered by file.
    const fs::path file = sounds / ("intro-" + std::to_string(n) + ".ogg");
    fs::copy_file(test_support::shipped_sound("game-intro.ogg"), file);
    // The sound lives for one round of the loop and is its own last holder. If its memory stayed
    // behind, a hundred rounds would add up and the final comparison would fail.
    const liborvellegames::Sound sound = platform::load_sound(file.string());
    ASSERT_GT(platform::sample_memory_bytes(), before);
  }
  EXPECT_EQ(platform::sample_memory_bytes(), before);
}

TEST_F(SoundMemoryTest, AFreedBankFreesItsBlocks) {
  for (const char* name : {"flip.ogg", "win.ogg", "game-intro.ogg", "error.ogg"}) {
    fs::copy_file(test_support::shipped_sound(name), sounds / name);
  }
  const std::size_t before = platform::sample_memory_bytes();
  {
    // The inner block ends the bank's life before the last measurement; its four sounds have to go
    // with it.
    const liborvellegames::SoundBank bank = detail::load_sound_bank(sounds);
    ASSERT_EQ(bank.size(), 4U);
    EXPECT_GT(platform::sample_memory_bytes(), before);
  }
  EXPECT_EQ(platform::sample_memory_bytes(), before);
}

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  // The file gives sizes in pages, the total first and the resident part second. If it cannot be
  // read, the result is 0.
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t peak_resident_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports this peak in KiB. It covers the whole life of the process and does not fall when
  // memory is freed.
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

TEST_F(SoundMemoryTest, ConvertingALongWavTakesLittleMoreThanItsResult) {
  // 22 kHz mono: the result, 44.1 kHz stereo, is four times the samples read.
  constexpr double seconds = 190.0;
  const fs::path file = sounds / "long.wav";
  test_support::write_tone_wav(file, seconds);

  const std::size_t before = resident_bytes();
  const auto sound = platform::decode_sound(file.string());
  ASSERT_TRUE(sound);
  const std::size_t peak = peak_resident_bytes();

  const std::size_t result = (*sound)->chunk->alen;
  EXPECT_LT(peak > before ? peak - before : 0, result + result / 2)
      << "a result of " << result / 1024 << " KiB";
  EXPECT_NEAR(platform::sound_length_seconds(*sound), seconds, 0.01);
}

// SDL's allocations, watched: a large block freed with a whole page of zeros in it
// had its content dropped under SDL's feet (a sine tone has no such page).
struct WatchedSdlMemory {
  static inline SDL_malloc_func malloc = nullptr;
  static inline SDL_calloc_func calloc = nullptr;
  static inline SDL_realloc_func realloc = nullptr;
  static inline SDL_free_func free = nullptr;
  static inline int droppedBlocks = 0;

  WatchedSdlMemory() {
    SDL_GetMemoryFunctions(&malloc, &calloc, &realloc, &free);
    SDL_SetMemoryFunctions(malloc, calloc, realloc, watched_free);
  }
  ~WatchedSdlMemory() { SDL_SetMemoryFunctions(malloc, calloc, realloc, free); }
  WatchedSdlMemory(const WatchedSdlMemory&) = delete;
  WatchedSdlMemory& operator=(const WatchedSdlMemory&) = delete;

  static void watched_free(void* memory) {
    const std::size_t bytes = memory == nullptr ? 0 : malloc_usable_size(memory);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (bytes >= std::size_t{1} << 20) {
      const auto start = reinterpret_cast<std::uintptr_t>(memory);
      for (std::uintptr_t at = (start + page - 1) / page * page; at + page <= start + bytes;
           at += page) {
        const auto* bytesAt = reinterpret_cast<const std::uint8_t*>(at);
        if (std::all_of(bytesAt, bytesAt + page, [](std::uint8_t byte) { return byte == 0; })) {
          ++droppedBlocks;
          break;
        }
      }
    }
    free(memory);
  }
};

// Only memory the library mapped itself has its pages given back.
TEST_F(SoundMemoryTest, ConvertingALongWavLeavesSdlsMemoryAlone) {
  const fs::path file = sounds / "long.wav";
  test_support::write_tone_wav(file, 60.0);
  const WatchedSdlMemory watched;

  const auto sound = platform::decode_sound(file.string());

  ASSERT_TRUE(sound);
  EXPECT_EQ(WatchedSdlMemory::droppedBlocks, 0);
}

}  // namespace
