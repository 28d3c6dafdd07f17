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

// Asks the user's web browser to open `url`. The answer is not looked at.
void open_url(const std::string& url);

// Seconds since an arbitrary origin, with fractions, from a steady clock.
double now_seconds();

void sleep_seconds(double seconds);

// The one random-number engine; seed_random_engine() seeds it from the system.
std::mt19937& random_engine();
void seed_random_engine();

// Replacements for tests; an empty function restores the real service.
void set_clipboard_writer(std::function<bool(const std::string&)> writer);
void set_url_opener(std::function<void(const std::string&)> opener);
void set_clock(std::function<double()> clock);
void set_sleeper(std::function<void(double seconds)> sleeper);

}  // namespace liborvellegames::platform
