// SPDX-License-Identifier: GPL-3.0-or-later
// The sound bank: which files of the sounds directory are sounds, and
// loading them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <future>
#include <liborvellegames/liborvellegames.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace liborvellegames::detail {

// The bank key for a file name, or nothing when the name does not qualify
// as a sound: its second dot-piece, in lower case, must be "ogg" or "wav".
std::optional<std::string> sound_key(std::string_view fileName);

// The name the sound browser speaks for a qualifying file, and looks up in
// the bank when the player chooses it: the file name without its last four
// characters. It differs from sound_key where more follows the extension, on
// purpose: the browser teaches the files as they lie in the directory, so
// "x.ogg.bak" is spoken as "x.ogg", which the bank (holding it as "x") does
// not hold, and the player hears that it cannot be played instead of
// hearing the sound of another name.
std::string browser_sound_name(std::string_view fileName);

// The qualifying regular files of `directory` (links to them count), in
// listing order. Throws std::runtime_error when the directory cannot be
// listed.
std::vector<std::string> list_sound_files(const std::filesystem::path& directory);

// One file to decode and what became of it.
struct DecodingSlot {
  std::string path;
  std::atomic<bool> claimed{false};  // a thread has taken it
  bool done = false;                 // `decoded` is final; under DecodingWork::doneLock
  // Empty when the file is left to SDL_mixer's loader, until it has loaded it.
  std::optional<Sound> decoded;
  std::optional<std::string> loadFailure;  // why SDL_mixer's loader could not
};

// The files to decode, shared by the threads that decode them.
struct DecodingWork {
  explicit DecodingWork(std::size_t files) : slots(files) {}
  std::vector<DecodingSlot> slots;  // in listing order
  std::vector<std::size_t> order;   // indices into `slots`, in the order to take them
  std::atomic<std::size_t> nextInOrder{0};
  // Not std::atomic::wait: mingw-w64's GCC 12 has no futex for it, and its
  // stand-in can miss a wake-up that comes between its look and its sleep.
  std::mutex doneLock;
  std::condition_variable slotDone;
};

// Sounds being decoded while start-up goes on.
struct SoundLoading {
  std::filesystem::path directory;
  std::vector<std::string> names;  // the qualifying files, in listing order
  std::exception_ptr listingFailure;
  std::shared_ptr<DecodingWork> work;
  std::vector<std::future<void>> helpers;  // their destructors wait for their work
};

unsigned core_count();

// Lists `directory` and starts decoding its qualifying files on `threads`
// helper threads, the longest first, so no thread is left with a long file
// at the end; the files under `keyForCaller` come last, as the caller's
// sound_ahead_of_bank is likely to have decoded them first. Needs neither
// SDL nor the mixer. A listing failure waits for finish_loading_sounds.
SoundLoading start_loading_sounds(const std::filesystem::path& directory,
                                  unsigned threads = core_count(),
                                  const std::string& keyForCaller = {});

// With the mixer open: the sound that the bank will hold under `key`,
// ahead of the rest of the bank, decoded on the caller's thread if no helper
// has taken it yet; nothing when no file under `key` loads or the directory
// could not be listed.
std::optional<Sound> sound_ahead_of_bank(SoundLoading& loading, const std::string& key);

// With the mixer open: the bank, built in listing order, as if each file
// were loaded one after the other. A later file with the same key replaces
// an earlier one; a file that cannot be loaded is skipped with a warning on
// standard error. Throws std::runtime_error when the directory could not be
// listed.
SoundBank finish_loading_sounds(SoundLoading loading);

// Both steps at once.
SoundBank load_sound_bank(const std::filesystem::path& directory, unsigned threads = core_count());

}  // namespace liborvellegames::detail
