// SPDX-License-Identifier: GPL-3.0-or-later
#include "services.hpp"

#include <liborvellegames/platform/braille_display.hpp>
#include <liborvellegames/platform/config_home.hpp>
#include <liborvellegames/platform/desktop.hpp>
#include <liborvellegames/platform/events.hpp>
#include <liborvellegames/platform/system_speech.hpp>
#include <utility>

#include "settings.hpp"

namespace liborvellegames {
namespace {

detail::Services& installed() {
  static detail::Services current = detail::real_services();
  return current;
}

// This system's speech services in their order of preference. A Speech
// Dispatcher client that is present but finds no service is treated as
// absent, so the system voice still speaks.
std::vector<detail::SpeechCandidate> system_speech_candidates() {
  std::vector<detail::SpeechCandidate> candidates;
  for (const auto& [service, open] : platform::system_speech_services()) {
    candidates.push_back({service == platform::SpeechService::speech_dispatcher
                              ? SpeechProvider::speech_dispatcher
                              : SpeechProvider::screen_reader,
                          open});
  }
  return candidates;
}

}  // namespace

namespace detail {

Services real_services() {
  return {
      .events = {.wait = platform::wait_event,
                 .waitTimeout = platform::wait_event_timeout,
                 .discard = platform::discard_events},
      .clock = platform::now_seconds,
      .sleep = platform::sleep_seconds,
      .clipboard = platform::set_clipboard_text,
      .browser = platform::start_browser_launcher,
      .reportBrowserFailure = platform::report_browser_launcher_failure,
      .speech = system_speech_candidates(),
      .braille = platform::open_braille_display,
      .configurationHome = platform::configuration_home,
  };
}

const Services& services() { return installed(); }

LibraryState& library_state() {
  static LibraryState state;
  return state;
}

ScopedServices::ScopedServices(Services replacement)
    : previous(std::exchange(installed(), std::move(replacement))),
      previousState(library_state()) {}

ScopedServices::~ScopedServices() {
  installed() = std::move(previous);
  library_state() = std::move(previousState);
}

std::optional<Event> wait_event_timeout(int milliseconds) {
  services().reportBrowserFailure();
  return services().events.waitTimeout(milliseconds);
}

void discard_events() { services().events.discard(); }

void seed_random_engine() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  library_state().randomEngine.seed(seed);
}

}  // namespace detail

Event wait_event() {
  detail::services().reportBrowserFailure();
  return detail::services().events.wait();
}

double now_seconds() { return detail::services().clock(); }

void sleep_seconds(double seconds) { detail::services().sleep(seconds); }

std::mt19937& random_engine() { return detail::library_state().randomEngine; }

}  // namespace liborvellegames
