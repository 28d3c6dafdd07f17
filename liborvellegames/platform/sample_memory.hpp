// SPDX-License-Identifier: GPL-3.0-or-later
// The memory decoded samples live in, as the operating system hands it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace liborvellegames::platform {

// Decoded samples and what frees them once no sound uses them.
struct Samples {
  std::uint8_t* data = nullptr;
  std::shared_ptr<void> owner;
};

// Memory for `bytes` of samples, aligned for vector loads. Throws
// std::bad_alloc when the system has none to give.
Samples carve_samples(std::size_t bytes);

// Bytes of memory held now in the blocks samples are carved from.
std::size_t mapped_sample_bytes();

// ---- What each system's room gives the above ------------------------------

// The bytes of the blocks many sounds share.
extern const std::size_t shared_sample_block_bytes;

// A block of at least `bytes` from the system rather than the heap, so that
// the system has it back as soon as it is freed; its size in `bytes`.
// Throws std::bad_alloc when the system has none to give.
std::uint8_t* map_sample_block(std::size_t& bytes);
void unmap_sample_block(std::uint8_t* block, std::size_t bytes);
// Readies the `bytes` carved `offset` bytes into `block`, before any of them
// is written.
void prepare_samples(std::uint8_t* block, std::size_t offset, std::size_t bytes);

}  // namespace liborvellegames::platform
