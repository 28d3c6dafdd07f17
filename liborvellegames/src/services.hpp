// SPDX-License-Identifier: GPL-3.0-or-later
// The services the library takes from its surroundings, as one value: the
// platform's real ones in the game, stand-ins in tests. Every use goes
// through the installed value, so the game and the tests take one path.
#pragma once

#include <functional>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/braille_display.hpp>
#include <liborvellegames/platform/system_speech.hpp>
#include <optional>
#include <string>
#include <vector>

#include "speech.hpp"

namespace liborvellegames::detail {

struct Services {
  struct Events {
    // Blocks until the next event.
    std::function<Event()> wait;
    // The next event, or nothing when none arrives within `milliseconds`.
    std::function<std::optional<Event>(int milliseconds)> waitTimeout;
    // Drops every queued event.
    std::function<void()> discard;
  };
  Events events;
  // Seconds since an arbitrary origin, from a steady clock; the library's
  // own waits (speak_and_wait's among them) are measured on it.
  std::function<double()> clock;
  std::function<void(double seconds)> sleep;
  // Puts a text on the clipboard; false when the clipboard refuses.
  std::function<bool(const std::string& text)> clipboard;
  // Starts the launcher that opens a web page; false when it cannot start.
  std::function<bool(const std::string& url)> browser;
  // The system's voices, in order of preference.
  std::vector<platform::Voice> speech;
  // Opens the braille display beside the speech; empty where there is none.
  std::function<platform::BrailleDisplay()> braille;
  // The directory settings live under, by the system's convention; throws
  // std::runtime_error when the system gives none.
  std::function<std::string()> configurationHome;
};

// The platform's real services.
Services real_services();

// The installed services: the real ones unless a ScopedServices says other.
const Services& services();

// Installs `services` for its own life and puts the previous ones back,
// with the speech policy's state as it was.
struct ScopedServices {
  explicit ScopedServices(Services replacement);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;
  Services previous;
  SpeechState previousSpeech;
};

// The installed event services, with a failed browser launcher reported
// before each wait, as wait_event() does.
std::optional<Event> wait_event_timeout(int milliseconds);
void discard_events();

// Seeds random_engine() from the system.
void seed_random_engine();

}  // namespace liborvellegames::detail
