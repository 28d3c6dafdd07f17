// SPDX-License-Identifier: GPL-3.0-or-later
// The services the library takes from its surroundings, as one value: the
// platform's real ones in the game, stand-ins in tests. Every use goes
// through the installed value, so the game and the tests take one path.
//
// The tests run SDL on its dummy drivers. The window, the mixer and the
// music stream stay real there, outside this value (channels and music keep
// their states though nothing is heard), and so do these calls: the events
// (a test can push them into SDL's queue), the clipboard (SDL keeps the text
// in the process), the browser's failure report (the platform's bookkeeping
// of the launches it was asked for) and the configuration home. The screens'
// tests stand in for the events, the clock and sleeping, so that a test
// chooses what arrives and never waits; for the browser, speech and the
// braille display always, since the real ones reach outside the test (a
// process of the desktop's, a daemon, a display).
#pragma once

#include <functional>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/braille_display.hpp>
#include <optional>
#include <string>
#include <vector>

#include "library_state.hpp"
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
  // Seconds since an arbitrary origin, from a steady clock.
  std::function<double()> clock;
  std::function<void(double seconds)> sleep;
  // Puts a text on the clipboard; false when the clipboard refuses.
  std::function<bool(const std::string& text)> clipboard;
  // Starts the launcher that opens a web page; false when it cannot start.
  std::function<bool(const std::string& url)> browser;
  // Runs the failure report of the latest platform::open_url() once when a
  // launcher has failed since it last looked; before each wait for an event.
  std::function<void()> reportBrowserFailure;
  // The speech services, in order of preference.
  std::vector<SpeechCandidate> speech;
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

// Installs `replacement` for its own life; when it goes, puts the previous
// ones back, and the library's state as it was when it came.
struct ScopedServices {
  explicit ScopedServices(Services replacement);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;
  Services previous;
  LibraryState previousState;
};

// The installed event services, with a failed browser launcher reported
// before each wait, as wait_event() does.
std::optional<Event> wait_event_timeout(int milliseconds);
void discard_events();

// Seeds random_engine() from the system.
void seed_random_engine();

}  // namespace liborvellegames::detail
