// SPDX-License-Identifier: GPL-3.0-or-later
// The page's clipboard, sleeping and threads. Sleeping hands the browser its
// turn (the blocking loops run under Asyncify), and a page that is not
// cross-origin isolated may start no threads: the main thread does all.
#include <emscripten.h>

#include <cmath>
#include <liborvellegames/platform/desktop.hpp>

namespace liborvellegames::platform {
namespace {

// The browser refuses without a user activation or permission; a key just
// pressed counts as one.
// clang-format off
EM_ASYNC_JS(int, write_clipboard, (const char* text), {
  try {
    await navigator.clipboard.writeText(UTF8ToString(text));
    return 1;
  } catch (refused) {
    return 0;
  }
});
// clang-format on

}  // namespace

bool set_clipboard_text(const std::string& text) { return write_clipboard(text.c_str()) != 0; }

void sleep_seconds(double seconds) {
  emscripten_sleep(static_cast<unsigned>(std::lround(std::max(0.0, seconds) * 1000)));
}

unsigned helper_thread_count() { return 0; }

}  // namespace liborvellegames::platform
