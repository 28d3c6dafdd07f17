// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop services the screens use: clipboard, web browser, clock and
// sleeping.
#pragma once

#include <functional>
#include <string>

namespace liborvellegames::platform {

// Puts `text` on the system clipboard; false when the clipboard refuses.
bool set_clipboard_text(const std::string& text);

// Starts the desktop's launcher on `url` without waiting for it: in some
// desktops it runs until the browser it starts is closed. False when it
// cannot be started (not installed). On Windows the shell opens the page
// itself and leaves nothing running; false when it cannot.
bool start_browser_launcher(const std::string& url);

// Asks `launch` (start_browser_launcher, or a stand-in) to open `url` in the
// user's web browser and returns without waiting for the browser. When the
// launcher cannot start, or ends with a failure, `onFailure` runs at the
// next wait for an event.
void open_url(const std::string& url, const std::function<bool(const std::string&)>& launch,
              std::function<void()> onFailure);

// True while a launcher started by start_browser_launcher() runs.
bool browser_launcher_running();

// Runs the latest open_url()'s `onFailure` once if a launcher has failed
// since it last looked. The waits for events call it.
void report_browser_launcher_failure();

// Seconds since an arbitrary origin, with fractions, from a steady clock.
double now_seconds();

void sleep_seconds(double seconds);

// How many threads of its own the program may start to help (one per core);
// none where it may start no threads (a page that is not cross-origin
// isolated).
unsigned helper_thread_count();

}  // namespace liborvellegames::platform
