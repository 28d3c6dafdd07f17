// SPDX-License-Identifier: GPL-3.0-or-later
// The braille display through BrlAPI, loaded at run time: a worker thread
// connects, writes and reconnects, so that brltty starting (a connection can
// take a second then) or going away never holds a key.
#include <brlapi.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "braille_client.hpp"
#include "dynamic_library.hpp"

namespace liborvellegames::platform {
namespace {

constexpr std::chrono::milliseconds retry_interval{1000};
// The longest closing waits for the worker to give the display back; a
// worker still waiting for a connection then ends with the program.
constexpr std::chrono::milliseconds closing_patience{500};

struct Shown {
  std::string text;
  int cursorCell = 0;
};

// What the game and the worker share.
struct DisplayLink {
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<Shown> latest;
  bool unwritten = false;  // `latest` is not on the display yet
  bool started = false;    // the worker runs, or has run
  bool closing = false;
  bool closed = false;  // the worker has let go of the display
};

using LinkLock = std::unique_lock<std::mutex>;

// Waits until the latest text is unwritten or closing begins; true for the
// text.
bool wait_for_text(DisplayLink& link, LinkLock& lock) {
  link.wake.wait(lock, [&] { return link.closing || link.unwritten; });
  return !link.closing;
}

void serve(const std::shared_ptr<DisplayLink>& link, const BrailleClientApi& api,
           std::chrono::milliseconds retryInterval) {
  const bool loaded = api.load();
  LinkLock lock(link->mutex);
  unsigned width = 0;
  while (loaded && !link->closing) {
    if (width == 0) {
      lock.unlock();
      width = api.connect();
      lock.lock();
      if (width == 0) {
        link->wake.wait_for(lock, retryInterval, [&] { return link->closing; });
        continue;
      }
      // A new connection shows nothing yet: the latest text goes again.
      link->unwritten = link->latest.has_value();
    }
    if (!wait_for_text(*link, lock)) {
      break;
    }
    const Shown shown = *link->latest;
    link->unwritten = false;
    lock.unlock();
    const Cells cells = cells_for(shown.text, shown.cursorCell, width);
    const bool written = api.write(cells.cells, cells.cursorCell);
    lock.lock();
    if (!written) {
      width = 0;
      link->unwritten = true;
    }
  }
  if (width != 0) {
    lock.unlock();
    api.disconnect();
    lock.lock();
  }
  link->closed = true;
  link->wake.notify_all();
}

// The length of the UTF-8 sequence that `lead` begins; 1 for a stray byte.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) {
    return 4;
  }
  if (lead >= 0xE0) {
    return 3;
  }
  return lead >= 0xC0 ? 2 : 1;
}

std::wstring wide_text(const std::string& text) {
  std::wstring wide;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = std::min(sequence_length(lead), text.size() - i);
    constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = lead & lead_bits[length];
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6U) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    }
    wide += static_cast<wchar_t>(code);
    i += length;
  }
  return wide;
}

// ---- BrlAPI itself --------------------------------------------------------

struct BrlapiFunctions {
  brlapi_fileDescriptor (*openConnection)(const brlapi_connectionSettings_t*,
                                          brlapi_connectionSettings_t*);
  void (*closeConnection)();
  int (*getDisplaySize)(unsigned int*, unsigned int*);
  int (*enterTtyModeWithPath)(const int*, int, const char*);
  int (*leaveTtyMode)();
  int (*writeWText)(int, const wchar_t*);
  brlapi_exceptionHandler_t (*setExceptionHandler)(brlapi_exceptionHandler_t);
};

// Only the worker thread calls BrlAPI.
BrlapiFunctions brlapi{};
// The server reported a fault of ours: libbrlapi has closed the connection.
bool connectionLostToException = false;

// libbrlapi's own handler aborts the program; this one lets the call that
// met the exception fail, and the worker reconnect.
void note_exception(int /*error*/, brlapi_packetType_t /*type*/, const void* /*packet*/,
                    size_t /*size*/) {
  connectionLostToException = true;
}

bool load_brlapi() {
  void* library = dlopen("libbrlapi.so.0.8", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return false;
  }
  if (!resolve(library, "brlapi_openConnection", brlapi.openConnection) ||
      !resolve(library, "brlapi_closeConnection", brlapi.closeConnection) ||
      !resolve(library, "brlapi_getDisplaySize", brlapi.getDisplaySize) ||
      !resolve(library, "brlapi_enterTtyModeWithPath", brlapi.enterTtyModeWithPath) ||
      !resolve(library, "brlapi_leaveTtyMode", brlapi.leaveTtyMode) ||
      !resolve(library, "brlapi_writeWText", brlapi.writeWText) ||
      !resolve(library, "brlapi_setExceptionHandler", brlapi.setExceptionHandler)) {
    dlclose(library);
    return false;
  }
  // brltty going away would otherwise kill the game with SIGPIPE on the next
  // write; ignored, the write just fails.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

void close_brlapi_connection() {
  if (!std::exchange(connectionLostToException, false)) {
    brlapi.closeConnection();
  }
}

// The host and the key come from the player's brltty settings or from
// BRLAPI_HOST and BRLAPI_AUTH.
unsigned connect_brlapi() {
  const brlapi_connectionSettings_t wanted = BRLAPI_SETTINGS_INITIALIZER;
  if (brlapi.openConnection(&wanted, nullptr) < 0) {
    return 0;
  }
  connectionLostToException = false;
  // Set before the connection is open, the handler does not hold.
  brlapi.setExceptionHandler(note_exception);
  unsigned width = 0;
  unsigned height = 0;
  // A server without a display answers 0 x 0, and writing to it is a fault.
  // The path in front of no tty of our own is the X session's virtual
  // terminal (WINDOWPATH, XDG_VTNR): the game shows while the session is
  // active, and a screen reader focused elsewhere gets the display back.
  if (brlapi.getDisplaySize(&width, &height) < 0 || width == 0 || height == 0 ||
      brlapi.enterTtyModeWithPath(nullptr, 0, nullptr) < 0) {
    close_brlapi_connection();
    return 0;
  }
  return width;
}

bool write_brlapi(const std::wstring& cells, int cursorCell) {
  if (brlapi.writeWText(cursorCell, cells.c_str()) < 0) {
    close_brlapi_connection();
    return false;
  }
  return true;
}

void disconnect_brlapi() {
  brlapi.leaveTtyMode();
  close_brlapi_connection();
}

}  // namespace

Cells cells_for(const std::string& text, int cursorCell, unsigned width) {
  std::wstring cells = wide_text(text);
  const int shown = static_cast<int>(width);
  if (cursorCell > shown) {
    cells.erase(0, static_cast<std::size_t>(cursorCell - shown));
    cursorCell = shown;
  }
  if (cells.size() > width) {
    cells.resize(width);
  }
  return {.cells = std::move(cells), .cursorCell = std::max(cursorCell, 0)};
}

BrailleDisplay serve_braille_display(BrailleClientApi api,
                                     std::chrono::milliseconds retryInterval) {
  auto link = std::make_shared<DisplayLink>();
  // The worker starts with the first text, not before: until the window is
  // open the game has nothing to show, and start-up changes the environment
  // only while no other thread runs.
  return BrailleDisplay{
      .show =
          [link, api = std::move(api), retryInterval](const std::string& text, int cursorCell) {
            bool start = false;
            {
              const std::lock_guard lock(link->mutex);
              link->latest = Shown{.text = text, .cursorCell = cursorCell};
              link->unwritten = true;
              start = !std::exchange(link->started, true);
            }
            if (start) {
              std::thread(serve, link, api, retryInterval).detach();
            }
            link->wake.notify_all();
          },
      .close =
          [link] {
            LinkLock lock(link->mutex);
            if (!link->started) {
              return;
            }
            link->closing = true;
            link->wake.notify_all();
            link->wake.wait_for(lock, closing_patience, [&] { return link->closed; });
          },
  };
}

BrailleDisplay open_braille_display() {
  return serve_braille_display({.load = load_brlapi,
                                .connect = connect_brlapi,
                                .write = write_brlapi,
                                .disconnect = disconnect_brlapi},
                               retry_interval);
}

}  // namespace liborvellegames::platform
