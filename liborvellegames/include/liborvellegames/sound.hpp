// SPDX-License-Identifier: GPL-3.0-or-later
// The handle of a loaded sound and the bank of them. A game only holds and
// hands on handles; the platform alone sees inside one.
#pragma once

#include <map>
#include <memory>
#include <string>

struct Mix_Chunk;

namespace liborvellegames {

/// A loaded sound; shared so a sound bank can be copied cheaply.
using Sound = std::shared_ptr<Mix_Chunk>;

/// Sound name (file name up to its first dot, case kept) to loaded sound.
using SoundBank = std::map<std::string, Sound>;

}  // namespace liborvellegames
