// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in NVDA client beside the Windows speech tests' programs
// (tests/windows/nvda_standin.cpp), told how NVDA behaves and read back.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/test_support.hpp"

namespace speech_windows {

// NVDA runs as `running` says: "yes", "no", or the number of texts it speaks
// before it quits. Every call lands in a log of the test's own.
struct StandInNvda {
  explicit StandInNvda(const std::string& running) { set_running(running); }

  void set_running(const std::string& running) {
    runningVariable.reset();
    runningVariable.emplace("PIVOTRIX_NVDA_STANDIN_RUNNING", running);
  }

  // The calls so far, as "<function> <answer>[ <text>]".
  std::vector<std::string> calls() const {
    std::vector<std::string> result;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
      result.push_back(line);
    }
    return result;
  }

  test_support::ScratchDirectory scratch;
  std::filesystem::path log = scratch.path / "nvda.log";
  test_support::EnvironmentVariable logVariable{"PIVOTRIX_NVDA_STANDIN_LOG", log.string()};
  std::optional<test_support::EnvironmentVariable> runningVariable;
};

// The lines of `text`.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    result.push_back(line);
  }
  return result;
}

}  // namespace speech_windows
