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

std::uintptr_t memory_page_bytes() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize;
}

// The pages stay committed and may still be written; the system may drop
// their content instead of writing it out when it needs the memory. That
// suits memory from the heap as well as the blocks above.
void discard_pages(std::uintptr_t first, std::uintptr_t end) {
  VirtualAlloc(reinterpret_cast<void*>(first), end - first, MEM_RESET, PAGE_READWRITE);
}

}  // namespace liborvellegames::platform
