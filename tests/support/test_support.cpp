// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <liborvellegames/platform/desktop.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <numbers>
#include <random>
#include <stdexcept>

#include "braille.hpp"
#include "speech.hpp"

namespace test_support {

namespace lib = liborvellegames;
namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;

void PrintTo(const BrailleRecord::Shown& shown, std::ostream* out) {
  *out << '"' << shown.text << "\" cursor " << shown.cursorCell;
}

std::vector<std::string> shown_texts(const BrailleRecord& record) {
  std::vector<std::string> texts;
  for (const auto& shown : record.shown) {
    texts.push_back(shown.text);
  }
  return texts;
}

Event press(Key key) { return {.keyPress = true, .key = key}; }

Event non_key_event() { return {.keyPress = false, .key = Key::other}; }

std::vector<Event> presses(const std::vector<Key>& keys) {
  std::vector<Event> events;
  for (const Key key : keys) {
    events.push_back(press(key));
  }
  return events;
}

Arrivals one_by_one(const std::vector<Event>& events) {
  Arrivals arrivals;
  for (const Event& event : events) {
    arrivals.push_back({event});
  }
  return arrivals;
}

Arrivals one_by_one(const std::vector<Key>& keys) { return one_by_one(presses(keys)); }

namespace {

// What the fake events give: the latest script.
std::shared_ptr<EventScript> currentScript;

}  // namespace

std::shared_ptr<EventScript> script_events(Arrivals arrivals) {
  auto script = std::make_shared<EventScript>();
  for (auto& group : arrivals) {
    script->arrivals.push_back(std::move(group));
  }
  currentScript = script;
  return script;
}

namespace {

// The fake events, reading whatever script is current when they are called.
lib::detail::Services::Events scripted_events() {
  const auto arrive = [] {
    const auto script = currentScript;
    if (script->beforeWait) {
      script->beforeWait();
    }
    if (script->queue.empty() && !script->arrivals.empty()) {
      for (const auto& event : script->arrivals.front()) {
        script->queue.push_back(event);
      }
      script->arrivals.pop_front();
    }
  };
  const auto next = []() -> std::optional<Event> {
    const auto script = currentScript;
    if (script->queue.empty()) {
      return std::nullopt;
    }
    const Event event = script->queue.front();
    script->queue.pop_front();
    return event;
  };
  return {
      .wait =
          [arrive, next] {
            arrive();
            const auto event = next();
            if (!event) {
              throw std::runtime_error("the screen waited for a key after the script ended");
            }
            return *event;
          },
      // Nothing arrives within the timeout: the wait ends at once, so a
      // screen that polls goes on without the test's clock moving.
      .waitTimeout =
          [arrive, next](int /*milliseconds*/) {
            arrive();
            return next();
          },
      .discard =
          [] {
            currentScript->discarded += static_cast<int>(currentScript->queue.size());
            currentScript->queue.clear();
          },
  };
}

lib::detail::Services fake_services(Fakes& fakes) {
  return {
      .events = scripted_events(),
      .clock = [&fakes] { return fakes.now; },
      .sleep = [&fakes](double seconds) { fakes.sleeps.push_back(seconds); },
      .clipboard = [](const std::string& /*text*/) { return true; },
      .browser =
          [&fakes](const std::string& url) {
            fakes.openedUrls.push_back(url);
            return true;
          },
      // The platform's own bookkeeping: with no launcher process it reports
      // only the launches a stand-in refused.
      .reportBrowserFailure = platform::report_browser_launcher_failure,
      .speech = {{"the test's voice", lib::SpeechProvider::speech_dispatcher,
                  [record = fakes.speech](std::string&) -> std::optional<platform::SpeechBackend> {
                    return saying([record](const std::string& text, bool interrupt) {
                      record->said.push_back(text);
                      record->interrupted.push_back(interrupt);
                      return true;
                    });
                  }}},
      .braille =
          [record = fakes.braille] {
            return platform::BrailleDisplay{
                .show =
                    [record](const std::string& text, int cursorCell) {
                      record->shown.push_back({.text = text, .cursorCell = cursorCell});
                    },
                .close = [record] { record->closed = true; },
            };
          },
      .configurationHome =
          [&fakes] {
            if (!fakes.configurationHome) {
              throw std::runtime_error("no configuration home");
            }
            return platform::utf8_of(*fakes.configurationHome);
          },
  };
}

}  // namespace

std::shared_ptr<EventScript> script_keys(const std::vector<Key>& keys) {
  return script_events(one_by_one(keys));
}

Fakes::Fakes() : installed(fake_services(*this)) {
  script_events({});
  // As initialize_library() and initialize_gui() open them.
  lib::detail::choose_speech_provider(lib::detail::services().speech);
  lib::detail::open_reserve_voices();
  lib::detail::open_braille();
}

// The installed guard puts the library's state back, the voices among it.
Fakes::~Fakes() { currentScript.reset(); }

lib::detail::Services services_with(const std::function<void(lib::detail::Services&)>& change) {
  lib::detail::Services services = lib::detail::services();
  change(services);
  return services;
}

ScratchDirectory::ScratchDirectory() {
  std::random_device device;
  path = fs::temp_directory_path() / ("pivotrix-test-" + std::to_string(device()));
  fs::create_directories(path);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

WorkingDirectory::WorkingDirectory(const fs::path& directory) : previous(fs::current_path()) {
  fs::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() { fs::current_path(previous); }

namespace {

// On Windows, an empty value removes the variable.
void set_or_unset(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

}  // namespace

EnvironmentVariable::EnvironmentVariable(std::string variable,
                                         const std::optional<std::string>& value)
    : name(std::move(variable)) {
  if (const char* old = std::getenv(name.c_str())) {
    previous = old;
  }
  set_or_unset(name, value);
}

EnvironmentVariable::~EnvironmentVariable() { set_or_unset(name, previous); }

void set_environment_default(const std::string& name, const std::string& value) {
  if (std::getenv(name.c_str()) == nullptr) {
    set_or_unset(name, value);
  }
}

namespace {

void put_le(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

}  // namespace

fs::path shipped_sound(const std::string& name) {
  return fs::path(PIVOTRIX_SOURCE_DIR) / "sounds" / name;
}

void write_tone_wav(const fs::path& path, double seconds, double frequency, std::uint32_t rate,
                    std::uint32_t channels) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t frameBytes = 2 * channels;
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  put_le(out, 36 + frames * frameBytes, 4);
  out.write("WAVEfmt ", 8);
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, channels, 2);
  put_le(out, rate, 4);
  put_le(out, rate * frameBytes, 4);
  put_le(out, frameBytes, 2);
  put_le(out, 16, 2);
  out.write("data", 4);
  put_le(out, frames * frameBytes, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double sample = 8000.0 * std::sin(2.0 * std::numbers::pi * frequency * i / rate);
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
      put_le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(sample / (channel + 1))), 2);
    }
  }
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::set<fs::path> entries_of(const fs::path& directory) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename());
  }
  return names;
}

void SdlTest::SetUp() {
  set_environment_default("SDL_VIDEODRIVER", "dummy");
  set_environment_default("SDL_AUDIODRIVER", "dummy");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  platform::open_mixer();
}

void SdlTest::TearDown() {
  platform::close_mixer();
  SDL_Quit();
}

void SoundDirectoryTest::SetUp() {
  SdlTest::SetUp();
  fs::create_directories(sounds);
}

void SoundDirectoryTest::tone(const std::string& name, double seconds) {
  write_tone_wav(sounds / name, seconds);
}

std::string samples_of(const Mix_Chunk& chunk) {
  return {reinterpret_cast<const char*>(chunk.abuf), chunk.alen};
}

std::string samples_of(const lib::Sound& sound) { return samples_of(*sound->chunk); }

std::set<std::string> keys_of(const lib::SoundBank& bank) {
  std::set<std::string> keys;
  for (const auto& [key, sound] : bank) {
    keys.insert(key);
  }
  return keys;
}

std::string music_now() {
  if (!platform::music_started()) {
    return "off";
  }
  return platform::music_paused() ? "paused" : "playing";
}

std::vector<std::string> playing_sounds(const lib::SoundBank& sounds) {
  std::vector<std::string> names;
  for (int channel = 0; channel < platform::channel_count; ++channel) {
    if (Mix_Playing(channel) != 0) {
      names.push_back(sound_on_channel(sounds, channel));
    }
  }
  return names;
}

std::string sound_on_channel(const lib::SoundBank& sounds, int channel) {
  if (Mix_Playing(channel) == 0) {
    return {};
  }
  const Mix_Chunk* chunk = Mix_GetChunk(channel);
  for (const auto& [name, sound] : sounds) {
    if (sound->chunk == chunk) {
      return name;
    }
  }
  return "?";
}

ScriptedSounds script_with_sound_log(Arrivals arrivals, const lib::SoundBank& bank,
                                     AfterNote after) {
  auto script = script_events(std::move(arrivals));
  auto log = std::make_shared<SoundLog>();
  // The script holds the log's only other owner; the bank outlives the screen.
  script->beforeWait = [log, &bank, after] {
    log->music.push_back(music_now());
    std::string names;
    for (const auto& name : playing_sounds(bank)) {
      names += (names.empty() ? "" : "+") + name;
    }
    log->playing.push_back(names);
    log->onChannel0 = sound_on_channel(bank, 0);
    switch (after) {
      case AfterNote::pause: Mix_Pause(-1); break;
      case AfterNote::stop: platform::stop_all_channels(); break;
      case AfterNote::leave: break;
    }
  };
  return {script, log};
}

platform::SpeechBackend saying(std::function<bool(const std::string& text, bool interrupt)> say) {
  return {.say = std::move(say),
          .sayAndWait = {},
          .cancel = {},
          .close = {},
          .mute = {},
          .ready = {},
          .withdraw = {},
          .setVolume = {}};
}

}  // namespace test_support
