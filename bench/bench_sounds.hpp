// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files for the benchmarks and the tests: Ogg Vorbis tones of chosen
// lengths, rates and channels, made with the Vorbis encoder so no tool beyond
// the build's own libraries is needed.
#pragma once

#include <filesystem>

namespace bench {

// Writes `seconds` of a tone of `frequency` Hz as Ogg Vorbis to `path`, each
// channel softer than the one before.
void write_ogg_tone(const std::filesystem::path& path, double seconds, double frequency,
                    int rate = 44100, int channels = 2);

// Fills `directory` with `count` tones named bench-N.ogg whose lengths cycle
// through 1, 2, 3, 4 and 5 s (3 s on average). Files already there from an
// earlier call are kept, so a cache of 400 serves the smaller sets too.
void make_bench_sounds(const std::filesystem::path& directory, int count);

}  // namespace bench
