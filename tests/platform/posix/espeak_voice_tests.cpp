// SPDX-License-Identifier: GPL-3.0-or-later
// The system voice, espeak-ng, as it opens: it is opened while the game
// starts, and leaves the process as it found it.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "espeak_voice.hpp"

namespace {

namespace platform = liborvellegames::platform;

TEST(EspeakVoiceTest, OpeningPutsTheProcessLocaleBack) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const std::string before = std::setlocale(LC_ALL, nullptr);

  std::string whyNot;
  const auto voice = platform::open_system_voice(whyNot);
  if (!voice) {
    GTEST_SKIP() << "the system voice does not open here: " << whyNot;
  }

  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

}  // namespace
