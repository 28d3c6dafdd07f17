// SPDX-License-Identifier: GPL-3.0-or-later
#include "sample_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace liborvellegames::platform {
namespace {

// Fresh memory faults in page by page as it is first written, and on some
// machines each fault costs tens of microseconds: a bank of a hundred
// sounds would spend more time faulting than decoding. Decoded samples are
// carved out of large blocks that the system may back with huge pages
// instead, a fault for every 2 MiB.
constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;
constexpr std::size_t block_bytes = 16 * huge_page_bytes;

std::atomic<std::size_t> mappedBytes{0};

// A block of `bytes`, whole huge pages, starting on one: mapped a huge page
// larger, with what lies around the aligned part unmapped at once. Mapped
// rather than allocated, so the system has it back as soon as it is freed.
std::shared_ptr<std::uint8_t> new_block(std::size_t bytes) {
  const std::size_t mapped = bytes + huge_page_bytes;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    throw std::bad_alloc();
  }
  auto* const start = static_cast<std::uint8_t*>(memory);
  const std::size_t before =
      (huge_page_bytes - reinterpret_cast<std::uintptr_t>(start) % huge_page_bytes) %
      huge_page_bytes;
  std::uint8_t* const block = start + before;
  if (before != 0) {
    munmap(start, before);
  }
  munmap(block + bytes, huge_page_bytes - before);
  madvise(block, bytes, MADV_HUGEPAGE);  // a wish: without it, plain pages
  mappedBytes += bytes;
  return {block, [bytes](std::uint8_t* unmapped) {
            munmap(unmapped, bytes);
            mappedBytes -= bytes;
          }};
}

// Sounds are carved one after the other out of the newest block, and each
// holds its block: a block goes back with the last of its sounds.
std::mutex blocksLock;
std::weak_ptr<std::uint8_t> newestBlock;
std::size_t newestBlockUsed = 0;

}  // namespace

Samples carve_samples(std::size_t bytes) {
  constexpr std::size_t alignment = 64;
  const std::size_t carved =
      (std::max<std::size_t>(bytes, 1) + alignment - 1) / alignment * alignment;
  if (carved > block_bytes / 2) {
    auto block = new_block((carved + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes);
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

std::uint8_t* give_back_pages(std::uint8_t* from, std::uint8_t* to) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) / page * page;
  if (first >= end) {
    return from;
  }
  madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
  return reinterpret_cast<std::uint8_t*>(end);
}

}  // namespace liborvellegames::platform
