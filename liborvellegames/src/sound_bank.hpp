// The sound bank: which files of "sounds/" are sounds, and loading them.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <future>
#include <liborvellegames/liborvellegames.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace liborvellegames::detail {

// The bank key for a file name, or nothing when the name does not qualify
// as a sound: its second dot-piece, in lower case, must be "ogg" or "wav".
std::optional<std::string> sound_key(std::string_view fileName);

// The qualifying regular files of `directory` (links to them count), in
// listing order. Throws std::runtime_error when the directory cannot be
// listed.
std::vector<std::string> list_sound_files(const std::filesystem::path& directory);

// The files to decode and what became of each, shared by the threads that
// decode them.
struct DecodingWork {
  std::vector<std::string> paths;  // in listing order
  std::vector<std::size_t> order;  // indices into `paths`, longest file first
  std::atomic<std::size_t> next_in_order{0};
  // One slot per path; empty where the file is left to SDL_mixer's loader.
  std::vector<std::optional<platform::Sound>> decoded;
};

// Sounds being decoded while start-up goes on.
struct SoundLoading {
  std::filesystem::path directory;
  std::vector<std::string> names;  // the qualifying files, in listing order
  std::exception_ptr listing_failure;
  std::shared_ptr<DecodingWork> work;
  std::vector<std::future<void>> helpers;  // their destructors wait for their work
};

unsigned core_count();

// Lists `directory` and starts decoding its qualifying files, longest first,
// on `threads` - 1 helper threads; the caller's thread joins them in
// finish_loading_sounds, so start-up keeps a core while the helpers work.
// Needs neither SDL nor the mixer. A listing failure waits for
// finish_loading_sounds.
SoundLoading start_loading_sounds(const std::filesystem::path& directory,
                                  unsigned threads = core_count());

// With the mixer open: the bank, built in listing order, as if each file
// were loaded one after the other. A later file with the same key replaces
// an earlier one; a file that cannot be loaded is skipped with a warning on
// standard error. Throws std::runtime_error when the directory could not be
// listed.
SoundBank finish_loading_sounds(SoundLoading loading);

// Both steps at once.
SoundBank load_sound_bank(const std::filesystem::path& directory, unsigned threads = core_count());

}  // namespace liborvellegames::detail
