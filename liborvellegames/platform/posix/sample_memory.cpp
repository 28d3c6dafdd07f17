// SPDX-License-Identifier: GPL-3.0-or-later
#include "sample_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace liborvellegames::platform {
namespace {

// Fresh memory faults in page by page as it is first written, and on some
// machines each fault costs tens of microseconds: a bank of a hundred
// sounds would spend more time faulting than decoding. Decoded samples are
// carved out of large blocks that the system may back with huge pages
// instead, a fault for every 2 MiB.
constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

}  // namespace

const std::size_t shared_sample_block_bytes = 16 * huge_page_bytes;

// Whole huge pages, starting on one: mapped a huge page larger, with what
// lies around the aligned part unmapped at once.
std::uint8_t* map_sample_block(std::size_t& bytes) {
  bytes = (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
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
  return block;
}

// A huge page is all in memory from its first write: one the bank leaves
// partly empty at its end keeps that part to the end. Only the huge pages
// that a sound fills are asked for, until the block already holds a quarter
// of its size: a bank that large saves many faults with them, beside which
// the one it may leave partly empty costs little.
void prepare_samples([[maybe_unused]] std::uint8_t* block, [[maybe_unused]] std::size_t offset,
                     [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const bool large = offset >= shared_sample_block_bytes / 4;
  const std::size_t first = (offset + (large ? 0 : huge_page_bytes - 1)) / huge_page_bytes;
  const std::size_t end = (offset + bytes + (large ? huge_page_bytes - 1 : 0)) / huge_page_bytes;
  if (first < end) {
    madvise(block + first * huge_page_bytes, (end - first) * huge_page_bytes,
            MADV_HUGEPAGE);  // a wish: without it, plain pages
  }
#endif
}

void unmap_sample_block(std::uint8_t* block, std::size_t bytes) { munmap(block, bytes); }

}  // namespace liborvellegames::platform
