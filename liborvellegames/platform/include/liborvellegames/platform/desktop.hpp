// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop services the screens use: clipboard, web browser, clock,
// sleeping and random numbers. All but the random numbers can be replaced in
// tests.
#pragma once

#include <functional>
#include <random>
#include <string>

namespace liborvellegames::platform {

// Puts `text` on the system clipboard; false when the clipboard refuses.
bool set_clipboard_text(const std::string& text);

// Asks the desktop's launcher to open `url` in the user's web browser and
// returns without waiting for the browser. When the launcher cannot start,
// or ends with a failure, `on_failure` runs at the next wait for an event.
void open_url(const std::string& url, std::function<void()> on_failure);

// True while a launcher started by open_url() runs.
bool browser_launcher_running();

// Runs the latest open_url()'s `on_failure` once if a launcher has failed
// since it last looked. The waits for events call it.
void report_browser_launcher_failure();

// Seconds since an arbitrary origin, with fractions, from a steady clock.
double now_seconds();

void sleep_seconds(double seconds);

// The one random-number engine; seed_random_engine() seeds it from the system.
std::mt19937& random_engine();
void seed_random_engine();

// Replacements for tests; an empty function restores the real service.
void set_clipboard_writer(std::function<bool(const std::string&)> writer);
// The replacement opener says whether the launcher started.
void set_url_opener(std::function<bool(const std::string&)> opener);
void set_clock(std::function<double()> clock);
void set_sleeper(std::function<void(double seconds)> sleeper);

}  // namespace liborvellegames::platform
