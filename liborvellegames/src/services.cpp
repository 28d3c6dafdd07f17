// SPDX-License-Identifier: GPL-3.0-or-later
#include "services.hpp"

#include <algorithm>
#include <cmath>
#include <liborvellegames/platform/braille_display.hpp>
#include <liborvellegames/platform/config_home.hpp>
#include <liborvellegames/platform/desktop.hpp>
#include <liborvellegames/platform/events.hpp>
#include <liborvellegames/platform/system_speech.hpp>
#include <utility>

#include "settings.hpp"

namespace liborvellegames {
namespace {

// A long wait is cut in slices of this, so that a failed browser launcher is
// told of as soon as it is while a wait_event() would be waiting.
constexpr int longest_wait_slice_milliseconds = 250;

detail::Services& installed() {
  static detail::Services current = detail::real_services();
  return current;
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
      .speech = platform::system_voices(),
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

std::optional<Event> poll_event(double timeoutSeconds) {
  if (!(timeoutSeconds > 0.0)) {
    return detail::wait_event_timeout(0);
  }
  const double deadline = now_seconds() + timeoutSeconds;
  for (;;) {
    const double remaining = deadline - now_seconds();
    const int slice = remaining > 0.0
                          ? static_cast<int>(std::min(std::ceil(remaining * 1000.0),
                                                      double{longest_wait_slice_milliseconds}))
                          : 0;
    if (auto event = detail::wait_event_timeout(slice)) {
      return event;
    }
    if (slice == 0 || now_seconds() >= deadline) {
      return std::nullopt;
    }
  }
}

double now_seconds() { return detail::services().clock(); }

void sleep_seconds(double seconds) { detail::services().sleep(seconds); }

std::mt19937& random_engine() { return detail::library_state().randomEngine; }

}  // namespace liborvellegames
