// SPDX-License-Identifier: GPL-3.0-or-later
#include "sample_memory.hpp"

#include <windows.h>

#include <new>

namespace liborvellegames::platform {

// Large pages would need a privilege the game does not have: plain pages.
const std::size_t shared_sample_block_bytes = std::size_t{32} << 20;

std::uint8_t* map_sample_block(std::size_t& bytes) {
  void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return static_cast<std::uint8_t*>(memory);
}

void unmap_sample_block(std::uint8_t* block, std::size_t /*bytes*/) {
  VirtualFree(block, 0, MEM_RELEASE);
}

void prepare_samples(std::uint8_t* /*block*/, std::size_t /*offset*/, std::size_t /*bytes*/) {}

}  // namespace liborvellegames::platform
