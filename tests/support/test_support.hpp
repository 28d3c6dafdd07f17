// Shared test fixtures: scripted key presses, recorded speech, the real SDL
// and SDL_mixer on their dummy drivers, and scratch directories with sounds.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/events.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace test_support {

// Table rows name themselves in test names and failure messages. A test file
// brings PrintTo in with `using test_support::PrintTo;`.
template <typename Row>
requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

template <typename Row>
std::string case_name(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

using liborvellegames::platform::Event;
using liborvellegames::platform::Key;

Event press(Key key);
// Anything that is not a key press: a release, a mouse or window event, the
// close request.
Event non_key_event();

// Key presses that reach the screen in groups. A group arrives when the
// screen waits on an empty queue; the events after the first in a group are
// the ones pressed while the screen was busy with the first.
struct EventScript {
  std::deque<std::vector<Event>> arrivals;
  std::deque<Event> queue;
  int discarded = 0;  // events thrown away by discards
  int waits = 0;      // blocking waits made
  // Runs whenever the screen looks for an event, blocking or not, before
  // anything arrives: the place to observe what the previous event did.
  std::function<void()> before_wait;
};

// Installs `arrivals` as the event source. A blocking wait with nothing left
// throws, so a screen that does not return fails the test instead of
// hanging.
std::shared_ptr<EventScript> script_events(std::vector<std::vector<Event>> arrivals);

// Each key arrives on its own, after the screen waits again.
std::shared_ptr<EventScript> script_keys(const std::vector<Key>& keys);

struct SpeechRecord {
  std::vector<std::string> said;
  std::vector<bool> interrupted;
};

// Makes speak() record into the returned record instead of speaking.
std::shared_ptr<SpeechRecord> record_speech();

// A scratch directory, removed with its content at the end of the test.
struct ScratchDirectory {
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  std::filesystem::path path;
};

// Runs the test inside a directory, so "sounds/" and "files/" resolve there.
struct WorkingDirectory {
  explicit WorkingDirectory(const std::filesystem::path& directory);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  std::filesystem::path previous;
};

// Writes a 16-bit mono WAV file with a sine tone of `seconds`.
void write_tone_wav(const std::filesystem::path& path, double seconds, double frequency = 440.0);

// Writes a text file byte for byte.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The real SDL (dummy video and audio drivers) with the mixer open.
// Everything replaced by the test support is restored at tear-down.
class SdlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Names of the bank's sounds playing now, one per busy channel, in channel
// order.
std::vector<std::string> playing_sounds(const liborvellegames::SoundBank& sounds);

// The sound playing on `channel`, or "" when it is silent.
std::string sound_on_channel(const liborvellegames::SoundBank& sounds, int channel);

}  // namespace test_support
