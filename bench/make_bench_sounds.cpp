// SPDX-License-Identifier: GPL-3.0-or-later
// Fills a directory with benchmark tones: make_bench_sounds DIRECTORY COUNT
#include <iostream>
#include <string>

#include "bench_sounds.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_bench_sounds DIRECTORY COUNT\n";
    return 2;
  }
  bench::make_bench_sounds(argv[1], std::stoi(argv[2]));
  return 0;
}
