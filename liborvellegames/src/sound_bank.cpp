// SPDX-License-Identifier: GPL-3.0-or-later
// The sound bank: which files of the sounds directory are sounds, and
// decoding them on every core while start-up goes on.
#include "sound_bank.hpp"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/processors.hpp>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "translation.hpp"

namespace liborvellegames {
namespace detail {

std::string browser_sound_name(std::string_view fileName) {
  return std::string(fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0));
}

std::vector<std::string> list_sound_files(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::directory_iterator listing(directory, error);
  if (error) {
    const char* const why =
        // TRANSLATORS: why the game cannot start, after "<game> cannot go on: ";
        // %1$s is the folder, %2$s the system's reason.
        detail::translated("cannot read the sounds directory \"%1$s\": %2$s");
    throw std::runtime_error(fill_in(why, {platform::utf8_of(directory), error.message()}));
  }
  std::vector<std::string> names;
  for (const auto& entry : listing) {
    std::string name = platform::utf8_of(entry.path().filename());
    if (sound_key(name) && entry.is_regular_file(error)) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

unsigned core_count() { return platform::usable_processor_count(); }

namespace {

// exchange() returns the old value, so just the first caller gets true, even when several threads
// try at once.
bool claim(DecodingSlot& slot) { return !slot.claimed.exchange(true); }

void decode(DecodingWork& work, DecodingSlot& slot) {
  struct MarkDone {
    DecodingWork& work;
    DecodingSlot& slot;
    ~MarkDone() {
      // Also on a failure, so no one waits for the slot forever. Marked under
      // the lock, so a waiter either sees it or is already asleep to be woken.
      {
        const std::lock_guard lock(work.doneLock);
        slot.done = true;
      }
      work.slotDone.notify_all();
    }
  } markDone{work, slot};
  slot.decoded = platform::decode_sound(slot.path);
}

void decode_until_done(DecodingWork& work) {
  for (std::size_t taken = work.nextInOrder++; taken < work.order.size();
       taken = work.nextInOrder++) {
    DecodingSlot& slot = work.slots[work.order[taken]];
    if (claim(slot)) {
      decode(work, slot);
    }
  }
}

void wait_until_decoded(DecodingWork& work, DecodingSlot& slot) {
  if (claim(slot)) {
    decode(work, slot);
  } else {
    std::unique_lock lock(work.doneLock);
    work.slotDone.wait(lock, [&slot] { return slot.done; });
  }
}

// SDL_mixer's own loader, for a file that the decoder left to it; on the
// main thread, with the mixer open, and once per file.
void load_left_to_sdl_mixer(DecodingSlot& slot) {
  if (slot.decoded || slot.loadFailure) {
    return;
  }
  try {
    slot.decoded = platform::load_with_sdl_mixer(slot.path);
  } catch (const std::runtime_error& failure) {
    slot.loadFailure = failure.what();
  }
}

}  // namespace

SoundLoading start_loading_sounds(const std::filesystem::path& directory, unsigned threads,
                                  const std::string& keyForCaller) {
  SoundLoading loading;
  loading.directory = directory;
  try {
    loading.names = list_sound_files(directory);
  } catch (const std::runtime_error&) {
    loading.listingFailure = std::current_exception();
    return loading;
  }
  auto work = std::make_shared<DecodingWork>(loading.names.size());
  std::vector<std::uintmax_t> sizes;
  for (std::size_t i = 0; i < loading.names.size(); ++i) {
    const auto path = directory / platform::path_from_utf8(loading.names[i]);
    work->slots[i].path = platform::utf8_of(path);
    std::error_code unreadable;  // such a file is left to SDL_mixer's loader
    sizes.push_back(std::filesystem::file_size(path, unreadable));
  }
  work->order.resize(work->slots.size());
  std::iota(work->order.begin(), work->order.end(), 0);
  const auto rank = [&](std::size_t i) {
    return std::pair{*sound_key(loading.names[i]) != keyForCaller, sizes[i]};
  };
  std::stable_sort(work->order.begin(), work->order.end(),
                   [&](std::size_t a, std::size_t b) { return rank(a) > rank(b); });
  for (unsigned helper = 0; helper < std::min<std::size_t>(threads, work->slots.size()); ++helper) {
    loading.helpers.push_back(std::async(std::launch::async, [work] {
      platform::begin_decoding_thread();
      decode_until_done(*work);
      platform::end_decoding_thread();
    }));
  }
  loading.work = std::move(work);
  return loading;
}

std::optional<Sound> sound_ahead_of_bank(SoundLoading& loading, const std::string& key) {
  if (loading.listingFailure) {
    return std::nullopt;
  }
  // The bank keeps the last listed file under the key that loads.
  for (std::size_t i = loading.names.size(); i-- > 0;) {
    if (*sound_key(loading.names[i]) != key) {
      continue;
    }
    DecodingSlot& slot = loading.work->slots[i];
    wait_until_decoded(*loading.work, slot);
    load_left_to_sdl_mixer(slot);
    if (slot.decoded) {
      return slot.decoded;
    }
  }
  return std::nullopt;
}

SoundBank finish_loading_sounds(SoundLoading loading) {
  if (loading.listingFailure) {
    std::rethrow_exception(loading.listingFailure);
  }
  for (auto& helper : loading.helpers) {
    helper.get();
  }
  SoundBank bank;
  for (std::size_t i = 0; i < loading.names.size(); ++i) {
    DecodingSlot& slot = loading.work->slots[i];
    wait_until_decoded(*loading.work, slot);  // done already, unless there were no helpers
    load_left_to_sdl_mixer(slot);
    if (slot.decoded) {
      bank[*sound_key(loading.names[i])] = std::move(*slot.decoded);
    } else {
      // TRANSLATORS: printed at start-up for a sound file that cannot be
      // loaded; %s says which and why.
      std::cerr << fill_in(translated("warning: skipping a sound: %s"), {*slot.loadFailure})
                << std::endl;
    }
  }
  return bank;
}

SoundBank load_sound_bank(const std::filesystem::path& directory, unsigned threads) {
  return finish_loading_sounds(start_loading_sounds(directory, threads));
}

}  // namespace detail

}  // namespace liborvellegames
