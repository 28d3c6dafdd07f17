// SPDX-License-Identifier: GPL-3.0-or-later
#include "sample_memory.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace liborvellegames::platform {
namespace {

std::atomic<std::size_t> mappedBytes{0};

std::shared_ptr<std::uint8_t> new_block(std::size_t bytes) {
  std::uint8_t* const block = map_sample_block(bytes);
  mappedBytes += bytes;
  return {block, [bytes](std::uint8_t* unmapped) {
            unmap_sample_block(unmapped, bytes);
            mappedBytes -= bytes;
          }};
}

// Sounds are carved one after the other out of the newest block, and each
// holds its block: a block goes back with the last of its sounds. A bank of
// a hundred sounds asks the system for memory a few times only.
std::mutex blocksLock;
std::weak_ptr<std::uint8_t> newestBlock;
std::size_t newestBlockUsed = 0;

}  // namespace

Samples carve_samples(std::size_t bytes) {
  constexpr std::size_t alignment = 64;
  const std::size_t carved =
      (std::max<std::size_t>(bytes, 1) + alignment - 1) / alignment * alignment;
  if (carved > shared_sample_block_bytes / 2) {
    auto block = new_block(carved);
    prepare_samples(block.get(), 0, carved);
    return {block.get(), block};
  }
  std::shared_ptr<std::uint8_t> block;
  std::size_t offset = 0;
  {
    const std::lock_guard lock(blocksLock);
    block = newestBlock.lock();
    if (!block || newestBlockUsed + carved > shared_sample_block_bytes) {
      block = new_block(shared_sample_block_bytes);
      newestBlock = block;
      newestBlockUsed = 0;
    }
    offset = newestBlockUsed;
    newestBlockUsed += carved;
  }
  prepare_samples(block.get(), offset, carved);
  return {block.get() + offset, std::move(block)};
}

std::size_t mapped_sample_bytes() { return mappedBytes; }

}  // namespace liborvellegames::platform
