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

// Gives back the whole pages of [from, to): samples converted and not read
// again, in memory that stays allocated until its owner frees it. Returns
// where the pages given back end, to go on from there.
std::uint8_t* give_back_pages(std::uint8_t* from, std::uint8_t* to);

}  // namespace liborvellegames::platform
