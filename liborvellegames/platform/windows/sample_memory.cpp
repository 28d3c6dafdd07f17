// SPDX-License-Identifier: GPL-3.0-or-later
#include "sample_memory.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace liborvellegames::platform {
namespace {

// Decoded samples are carved out of large blocks, as on other systems, so a
// bank of a hundred sounds asks the system for memory a few times only.
// Large pages would need a privilege the game does not have: plain pages.
constexpr std::size_t block_bytes = std::size_t{32} << 20;

std::atomic<std::size_t> mappedBytes{0};

// Taken from the system rather than the heap, so it has the memory back as
// soon as it is freed.
std::shared_ptr<std::uint8_t> new_block(std::size_t bytes) {
  void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  mappedBytes += bytes;
  return {static_cast<std::uint8_t*>(memory), [bytes](std::uint8_t* block) {
            VirtualFree(block, 0, MEM_RELEASE);
            mappedBytes -= bytes;
          }};
}

// Sounds are carved one after the other out of the newest block, and each
// holds its block: a block goes back with the last of its sounds.
std::mutex blocksLock;
std::weak_ptr<std::uint8_t> newestBlock;
std::size_t newestBlockUsed = 0;

std::uintptr_t page_bytes() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize;
}

}  // namespace

Samples carve_samples(std::size_t bytes) {
  constexpr std::size_t alignment = 64;
  const std::size_t carved =
      (std::max<std::size_t>(bytes, 1) + alignment - 1) / alignment * alignment;
  if (carved > block_bytes / 2) {
    auto block = new_block(carved);
    return {block.get(), block};
  }
  const std::lock_guard lock(blocksLock);
  std::shared_ptr<std::uint8_t> block = newestBlock.lock();
  if (!block || newestBlockUsed + carved > block_bytes) {
    block = new_block(block_bytes);
    newestBlock = block;
    newestBlockUsed = 0;
  }
  std::uint8_t* data = block.get() + newestBlockUsed;
  newestBlockUsed += carved;
  return {data, std::move(block)};
}

std::size_t mapped_sample_bytes() { return mappedBytes; }

// The pages stay committed and may still be written; the system may drop
// their content instead of writing it out when it needs the memory. That
// suits memory from the heap as well as the blocks above.
std::uint8_t* give_back_pages(std::uint8_t* from, std::uint8_t* to) {
  static const std::uintptr_t page = page_bytes();
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) / page * page;
  if (first >= end) {
    return from;
  }
  VirtualAlloc(reinterpret_cast<void*>(first), end - first, MEM_RESET, PAGE_READWRITE);
  return reinterpret_cast<std::uint8_t*>(end);
}

}  // namespace liborvellegames::platform
