// SPDX-License-Identifier: GPL-3.0-or-later
// Shared test fixtures: scripted key presses, recorded speech, the real SDL
// and SDL_mixer on their dummy drivers, and scratch directories with sounds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/events.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "services.hpp"

namespace test_support {

// Table rows (any type with a `name`) name themselves in test names and failure
// messages. A test file brings PrintTo in with `using test_support::PrintTo;`.
template <typename Row>
concept Named = std::is_member_object_pointer_v<decltype(&Row::name)>;

template <Named Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

template <typename Row>
std::string case_name(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

using liborvellegames::Event;
using liborvellegames::Key;
using Arrivals = std::vector<std::vector<Event>>;

Event press(Key key);
// A press of each key, in order.
std::vector<Event> presses(const std::vector<Key>& keys);
// Each event arrives on its own, after the screen waits again.
Arrivals one_by_one(const std::vector<Event>& events);
Arrivals one_by_one(const std::vector<Key>& keys);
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
  // Runs whenever the screen looks for an event, blocking or not, before
  // anything arrives: the place to observe what the previous event did.
  std::function<void()> beforeWait;
};

// Makes `arrivals` what the fake events of the living Fakes give. A blocking
// wait with nothing left throws, so a screen that does not return fails the
// test instead of hanging.
std::shared_ptr<EventScript> script_events(Arrivals arrivals);

// Each key arrives on its own, after the screen waits again.
std::shared_ptr<EventScript> script_keys(const std::vector<Key>& keys);

struct SpeechRecord {
  std::vector<std::string> said;
  std::vector<bool> interrupted;
};

// What the braille display showed, in order.
struct BrailleRecord {
  struct Shown {
    std::string text;
    int cursorCell = 0;  // counted from 1; 0 for no cursor
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> shown;
  bool closed = false;
};
void PrintTo(const BrailleRecord::Shown& shown, std::ostream* out);

// The texts shown, in order, without their cursors.
std::vector<std::string> shown_texts(const BrailleRecord& record);

// Every service faked, as one Services value installed while the guard lives
// and the real ones put back when it goes: events (what script_events last
// scripted; at first nothing, so a screen that waits fails the test), the
// clock (reads `now`), sleeping (noted, never done), the clipboard (takes
// anything), the web browser (noted; its failures reported as the platform
// reports them), speech (recorded, and chosen at once; silent afterwards),
// the braille display (recorded, and opened at once) and the configuration
// home (`configurationHome`; none unless a test sets it). When the guard
// goes, the library's state is as it was before (ScopedServices puts it
// back). A test changes a fake by installing, with a ScopedServices of its
// own, a copy of `services()` with that one service replaced.
struct Fakes {
  Fakes();
  ~Fakes();
  Fakes(const Fakes&) = delete;
  Fakes& operator=(const Fakes&) = delete;

  std::shared_ptr<SpeechRecord> speech = std::make_shared<SpeechRecord>();
  std::shared_ptr<BrailleRecord> braille = std::make_shared<BrailleRecord>();
  double now = 0.0;
  std::vector<double> sleeps;
  std::vector<std::string> openedUrls;
  std::optional<std::filesystem::path> configurationHome;
  liborvellegames::detail::ScopedServices installed;
};

// A copy of the installed services with `change` made to it, for a test's
// own ScopedServices.
liborvellegames::detail::Services services_with(
    const std::function<void(liborvellegames::detail::Services&)>& change);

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

// An environment variable set (or, with nothing, unset) for the guard's
// life, then put back as it was.
struct EnvironmentVariable {
  EnvironmentVariable(std::string name, const std::optional<std::string>& value);
  ~EnvironmentVariable();
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;
  std::string name;
  std::optional<std::string> previous;
};

// Sets an environment variable unless it is set already.
void set_environment_default(const std::string& name, const std::string& value);

// A sound file shipped with the game, in the source tree.
std::filesystem::path shipped_sound(const std::string& name);

// Writes a 16-bit WAV file with a sine tone of `seconds`, each channel
// softer than the one before.
void write_tone_wav(const std::filesystem::path& path, double seconds, double frequency = 440.0,
                    std::uint32_t rate = 22050, std::uint32_t channels = 1);

// Writes a text file byte for byte.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A file's bytes; nothing when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The names in a directory.
std::set<std::filesystem::path> entries_of(const std::filesystem::path& directory);

// The real SDL (dummy video and audio drivers) with the mixer open, and
// every other service faked.
class SdlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Fakes fakes;
};

// A scratch "sounds" directory beside the real SDL and mixer.
class SoundDirectoryTest : public SdlTest {
 protected:
  void SetUp() override;

  // Writes a tone of `seconds` into the directory as `name`.
  void tone(const std::string& name, double seconds);

  ScratchDirectory scratch;
  std::filesystem::path sounds = scratch.path / "sounds";
};

// A loaded sound's samples, byte for byte.
std::string samples_of(const Mix_Chunk& chunk);
std::string samples_of(const liborvellegames::Sound& sound);

// The bank's names.
std::set<std::string> keys_of(const liborvellegames::SoundBank& bank);

// The menu music as the player hears it: "off", "playing" or "paused".
std::string music_now();

// Names of the bank's sounds playing now, one per busy channel, in channel
// order.
std::vector<std::string> playing_sounds(const liborvellegames::SoundBank& sounds);

// The sound playing on `channel`, or "" when it is silent.
std::string sound_on_channel(const liborvellegames::SoundBank& sounds, int channel);

// What a screen did to the mixer, noted each time it looks for an event.
struct SoundLog {
  std::vector<std::string> music;    // "off", "playing" or "paused"
  std::vector<std::string> playing;  // the bank's sounds on busy channels, "+" between
  std::string onChannel0;            // at the last note
};

// What the log does to the channels after each note.
enum class AfterNote {
  // Pauses them: a sound the previous event started is still there at every
  // later note however slow the machine, and one started again plays beside it.
  pause,
  // Stops them: each note shows what one event started, and a cut scene
  // ends at its first look.
  stop,
  // Leaves them playing: a cut scene runs to its sound's end or a key.
  leave,
};

// Events scripted as by script_events, with the mixer noted into `log`
// every time the screen looks for an event, blocking or not, before
// anything arrives.
struct ScriptedSounds {
  std::shared_ptr<EventScript> script;
  std::shared_ptr<SoundLog> log;
};
ScriptedSounds script_with_sound_log(Arrivals arrivals, const liborvellegames::SoundBank& bank,
                                     AfterNote after);

// A speech backend that only says, as `say` does; a test sets more of it where it needs.
liborvellegames::platform::SpeechBackend saying(
    std::function<bool(const std::string& text, bool interrupt)> say);

}  // namespace test_support
