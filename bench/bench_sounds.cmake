# SPDX-License-Identifier: GPL-3.0-or-later
# Ogg Vorbis tones of chosen lengths, rates and channels: the sound bank's
# benchmarks load them, and the tests compare decoders on them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
add_library(bench_sounds STATIC ${CMAKE_CURRENT_LIST_DIR}/bench_sounds.cpp)
target_include_directories(bench_sounds PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(bench_sounds PUBLIC PkgConfig::VORBISENC PRIVATE pivotrix_warnings)
