// SPDX-License-Identifier: GPL-3.0-or-later
// The handle of a loaded sound and the bank of them. A game only holds and
// hands on handles; the platform alone sees inside one.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace liborvellegames {

/// A loaded sound's samples, which only the library looks into.
struct SoundData;

/// A loaded sound; shared so a sound bank can be copied cheaply.
using Sound = std::shared_ptr<SoundData>;

/// Sound name (file name up to its first dot, case kept) to loaded sound.
using SoundBank = std::map<std::string, Sound>;

}  // namespace liborvellegames
