#include "test_support.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/desktop.hpp>
#include <random>
#include <stdexcept>

#include "internal.hpp"

namespace test_support {

namespace lib = liborvellegames;
namespace fs = std::filesystem;

Event press(Key key) { return {.key_press = true, .key = key}; }

Event non_key_event() { return {.key_press = false, .key = Key::other}; }

std::shared_ptr<EventScript> script_events(std::vector<std::vector<Event>> arrivals) {
  auto script = std::make_shared<EventScript>();
  for (auto& group : arrivals) {
    script->arrivals.push_back(std::move(group));
  }
  const auto arrive = [script] {
    if (script->before_wait) {
      script->before_wait();
    }
    if (script->queue.empty() && !script->arrivals.empty()) {
      for (const auto& event : script->arrivals.front()) {
        script->queue.push_back(event);
      }
      script->arrivals.pop_front();
    }
  };
  lib::platform::set_event_source({
      .wait =
          [script, arrive] {
            ++script->waits;
            arrive();
            if (script->queue.empty()) {
              throw std::runtime_error("the screen waited for a key after the script ended");
            }
            const Event event = script->queue.front();
            script->queue.pop_front();
            return event;
          },
      .wait_timeout = [script, arrive](int /*milliseconds*/) -> std::optional<Event> {
        arrive();
        if (script->queue.empty()) {
          SDL_Delay(1);
          return std::nullopt;
        }
        const Event event = script->queue.front();
        script->queue.pop_front();
        return event;
      },
      .discard =
          [script] {
            script->discarded += static_cast<int>(script->queue.size());
            script->queue.clear();
          },
  });
  return script;
}

std::shared_ptr<EventScript> script_keys(const std::vector<Key>& keys) {
  std::vector<std::vector<Event>> arrivals;
  for (const Key key : keys) {
    arrivals.push_back({press(key)});
  }
  return script_events(std::move(arrivals));
}

std::shared_ptr<SpeechRecord> record_speech() {
  auto record = std::make_shared<SpeechRecord>();
  lib::detail::choose_speech_provider(
      {{lib::SpeechProvider::speech_dispatcher, [record] {
          return std::optional<lib::platform::SpeechBackend>{
              {.say =
                   [record](const std::string& text, bool interrupt) {
                     record->said.push_back(text);
                     record->interrupted.push_back(interrupt);
                   },
               .close = {}}};
        }}});
  return record;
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

void put_le(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

}  // namespace

void write_tone_wav(const fs::path& path, double seconds, double frequency) {
  constexpr std::uint32_t rate = 22050;
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  put_le(out, 36 + frames * 2, 4);
  out.write("WAVEfmt ", 8);
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, rate, 4);
  put_le(out, rate * 2, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out.write("data", 4);
  put_le(out, frames * 2, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double sample = 8000.0 * std::sin(2.0 * M_PI * frequency * i / rate);
    put_le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(sample)), 2);
  }
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void SdlTest::SetUp() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  lib::platform::open_mixer();
}

void SdlTest::TearDown() {
  lib::platform::set_event_source({});
  lib::platform::set_clipboard_writer({});
  lib::platform::set_url_opener({});
  lib::platform::set_clock({});
  lib::platform::close_mixer();
  SDL_Quit();
}

std::vector<std::string> playing_sounds(const lib::SoundBank& sounds) {
  std::vector<std::string> names;
  for (int channel = 0; channel < lib::platform::channel_count; ++channel) {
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
    if (sound.get() == chunk) {
      return name;
    }
  }
  return "?";
}

}  // namespace test_support
