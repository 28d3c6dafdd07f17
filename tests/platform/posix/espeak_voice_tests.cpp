// SPDX-License-Identifier: GPL-3.0-or-later
// The system voice, espeak-ng, as it opens: it is opened while the game
// starts, leaves the process as it found it, and prints nothing of its own.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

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

std::set<pid_t> thread_ids() {
  std::set<pid_t> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(std::stoi(task.path().filename().string()));
  }
  return ids;
}

// The threads that start while this lives (espeak-ng's own) are held off the
// processor while the test's thread runs, as on busy cores: all keep to one
// processor, and each new thread gets the idle policy as soon as it is seen.
struct NewThreadsStarved {
  NewThreadsStarved() {
    CPU_ZERO(&before);
    sched_getaffinity(0, sizeof before, &before);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    watcher = std::jthread([old = thread_ids()](const std::stop_token& stop) {
      const pid_t self = gettid();
      while (!stop.stop_requested()) {
        for (const pid_t id : thread_ids()) {
          const sched_param idle{};
          if (id != self && !old.contains(id)) {
            sched_setscheduler(id, SCHED_IDLE, &idle);
          }
        }
        std::this_thread::sleep_for(std::chrono::microseconds{100});
      }
    });
  }
  ~NewThreadsStarved() {
    watcher.request_stop();
    watcher.join();
    sched_setaffinity(0, sizeof before, &before);
  }
  NewThreadsStarved(const NewThreadsStarved&) = delete;
  NewThreadsStarved& operator=(const NewThreadsStarved&) = delete;
  cpu_set_t before;
  std::jthread watcher;
};

struct DeviceCase {
  const char* name;
  const char* asoundrc;  // ALSA's default device for the case; VOICE_FILE is a file in the home
  bool opens;
  const char* whyNot;
};

class EspeakDeviceTest : public testing::TestWithParam<DeviceCase> {};

// ALSA reads the home's .asoundrc as it first opens a device: each case runs
// in a process of its own under ctest. The text comes at once, before
// espeak-ng's own thread, starved, has begun the opening one.
TEST_P(EspeakDeviceTest, ADeviceThatCannotOpenIsSaidOnceInWordsAndNothingElseIsPrinted) {
  const DeviceCase& device = GetParam();
  const auto home = std::filesystem::temp_directory_path() /
                    ("espeak-device-" + std::to_string(getpid()) + "-" + device.name);
  const auto voiceFile = home / "voice.raw";
  std::filesystem::create_directories(home);
  std::string asoundrc = device.asoundrc;
  if (const auto at = asoundrc.find("VOICE_FILE"); at != std::string::npos) {
    asoundrc.replace(at, std::string("VOICE_FILE").size(), voiceFile.string());
  }
  std::ofstream(home / ".asoundrc") << asoundrc << "\n";
  ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
  // PulseAudio's client, which espeak-ng's audio tries first, would otherwise make a
  // runtime folder in /tmp for the new home and leave it there, one per run.
  ASSERT_EQ(setenv("PULSE_RUNTIME_PATH", (home / "pulse").c_str(), 1), 0);

  testing::internal::CaptureStderr();
  std::string whyNot;
  std::optional<platform::SpeechBackend> voice;
  {
    const NewThreadsStarved starved;
    voice = platform::open_system_voice(whyNot);
    if (voice) {
      // Played to its end, so whatever espeak-ng's own thread prints is in.
      voice->sayAndWait("ready", 5.0);
    }
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  const auto heard = std::filesystem::exists(voiceFile) ? std::filesystem::file_size(voiceFile) : 0;
  std::filesystem::remove_all(home);
  if (!voice && whyNot.find("audio device") == std::string::npos) {
    GTEST_SKIP() << "the system voice does not open here: " << whyNot;
  }

  EXPECT_EQ(voice.has_value(), device.opens);
  EXPECT_EQ(whyNot, device.whyNot);
  EXPECT_EQ(printed, "");
  if (device.opens) {
    EXPECT_GT(heard, 0U) << "the text was not played";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, EspeakDeviceTest,
    testing::Values(DeviceCase{"Recorded",
                               "pcm.!default { type file; slave.pcm \"null\"; file \"VOICE_FILE\"; "
                               "format \"raw\" }",
                               true, ""},
                    DeviceCase{"Unknown", "pcm.!default { type plug; slave.pcm \"nowhere\" }",
                               false,
                               "its audio device cannot be opened (No such file or directory)"}),
    [](const testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
