// SPDX-License-Identifier: GPL-3.0-or-later
// The system voice, espeak-ng, as it opens: it is opened while the game
// starts, leaves the process as it found it, and prints nothing of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "espeak_voice.hpp"

// pcaudiolib's ALSA output never frees the hardware parameters it allocates
// as it opens a device (its block, never reachable by the game).
extern "C" const char* __lsan_default_suppressions() { return "leak:snd_pcm_hw_params_malloc\n"; }

namespace {

namespace platform = liborvellegames::platform;

TEST(EspeakVoiceTest, OpeningPutsTheProcessLocaleBackWhetherOrNotTheVoiceOpens) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const std::string before = std::setlocale(LC_ALL, nullptr);

  std::string whyNot;
  platform::open_system_voice(whyNot);

  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before) << whyNot;
}

struct DeviceCase {
  const char* name;
  const char* asoundrc;  // ALSA's default device for the case
  bool opens;
  const char* whyNot;
};

class EspeakDeviceTest : public testing::TestWithParam<DeviceCase> {};

// ALSA reads the home's .asoundrc as it first opens a device: each case runs
// in a process of its own under ctest.
TEST_P(EspeakDeviceTest, ADeviceThatCannotOpenIsSaidOnceInWordsAndNothingElseIsPrinted) {
  const DeviceCase& device = GetParam();
  const auto home = std::filesystem::temp_directory_path() /
                    ("espeak-device-" + std::to_string(getpid()) + "-" + device.name);
  std::filesystem::create_directories(home);
  std::ofstream(home / ".asoundrc") << device.asoundrc << "\n";
  ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
  // PulseAudio's client, which espeak-ng's audio tries first, would otherwise make a
  // runtime folder in /tmp for the new home and leave it there, one per run.
  ASSERT_EQ(setenv("PULSE_RUNTIME_PATH", (home / "pulse").c_str(), 1), 0);

  testing::internal::CaptureStderr();
  std::string whyNot;
  const auto voice = platform::open_system_voice(whyNot);
  if (voice) {
    // Played to its end, so whatever espeak-ng's own thread prints is in.
    voice->sayAndWait("ready", 5.0);
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  std::filesystem::remove_all(home);
  if (!voice && whyNot.find("audio device") == std::string::npos) {
    GTEST_SKIP() << "the system voice does not open here: " << whyNot;
  }

  EXPECT_EQ(voice.has_value(), device.opens);
  EXPECT_EQ(whyNot, device.whyNot);
  EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(
    Devices, EspeakDeviceTest,
    testing::Values(DeviceCase{"Silent", "pcm.!default { type null }", true, ""},
                    DeviceCase{"Unknown", "pcm.!default { type plug; slave.pcm \"nowhere\" }",
                               false,
                               "its audio device cannot be opened (No such file or directory)"}),
    [](const testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
