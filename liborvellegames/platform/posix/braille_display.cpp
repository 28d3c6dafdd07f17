// SPDX-License-Identifier: GPL-3.0-or-later
// The braille display through BrlAPI, loaded at run time: a worker thread
// connects, writes, reads the display's keys and size, and reconnects, so
// that brltty starting (a connection can take a second then) or going away
// never holds a key.
#include <brlapi.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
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

// What the game and the worker share. The game wakes the worker through
// the pipe, which the worker waits on beside the server's connection.
struct DisplayLink {
  std::mutex mutex;
  std::condition_variable closedChanged;
  std::optional<Shown> latest;  // a text that has not reached the worker yet
  bool started = false;         // the worker runs, or has run
  bool closing = false;
  bool closed = false;  // the worker has let go of the display
  int wakeRead = -1;
  int wakeWrite = -1;
};

// A pipe that neither blocks nor passes to the programs the game starts.
bool open_wake_pipe(std::array<int, 2>& ends) {
#ifdef __linux__
  return ::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) == 0;
#else
  if (::pipe(ends.data()) != 0) {
    return false;
  }
  for (const int end : ends) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(end, F_SETFL, O_NONBLOCK);
  }
  return true;
#endif
}

void wake(const DisplayLink& link) {
  // A full pipe wakes the worker already.
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(link.wakeWrite, &byte, 1);
}

// Waits until the game wakes the worker, the server's `descriptor` (when
// there is one) is readable, or `timeout` passes.
void wait_for_news(const DisplayLink& link, int descriptor, std::chrono::milliseconds timeout) {
  std::array<pollfd, 2> watched{{{.fd = link.wakeRead, .events = POLLIN, .revents = 0},
                                 {.fd = descriptor, .events = POLLIN, .revents = 0}}};
  const nfds_t count = descriptor >= 0 ? 2 : 1;
  const int milliseconds =
      timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
  if (::poll(watched.data(), count, milliseconds) > 0 && watched[0].revents != 0) {
    std::array<char, 64> drained{};
    while (::read(link.wakeRead, drained.data(), drained.size()) > 0) {
    }
  }
}

// Whether the server has sent something not read yet.
bool server_has_news(int descriptor) {
  pollfd watched{.fd = descriptor, .events = POLLIN, .revents = 0};
  return ::poll(&watched, 1, 0) > 0;
}

bool closing(DisplayLink& link) {
  const std::lock_guard lock(link.mutex);
  return link.closing;
}

// Waits `interval` unless closing begins first (true then): new texts wait
// for the next connection.
bool rest(DisplayLink& link, std::chrono::milliseconds interval) {
  const auto until = std::chrono::steady_clock::now() + interval;
  while (!closing(link)) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    wait_for_news(link, -1, left);
  }
  return true;
}

void serve(const std::shared_ptr<DisplayLink>& link, const BrailleClientApi& api,
           std::chrono::milliseconds retryInterval) {
  bool connected = false;
  // After a failed connection, write or read the server is not asked again
  // at once: a brltty that fails each one costs no core.
  bool failed = false;
  BrailleConnection connection;
  BrailleWindow window;
  bool unwritten = false;  // `window` is not on the display yet
  const bool loaded = api.load();
  while (loaded) {
    if (std::exchange(failed, false) && rest(*link, retryInterval)) {
      break;
    }
    {
      const std::lock_guard lock(link->mutex);
      if (link->closing) {
        break;
      }
      if (auto shown = std::exchange(link->latest, std::nullopt)) {
        window = with_text(std::move(window), std::move(shown->text), shown->cursorCell);
        unwritten = true;
      }
    }
    if (!connected) {
      connection = api.connect();
      connected = connection.width != 0;
      failed = !connected;
      if (failed) {
        continue;
      }
      // A new connection shows nothing yet: the latest text goes again.
      window = resized(std::move(window), connection.width);
      unwritten = true;
    }
    // What the server sent goes first: a text never goes out at a width the
    // display no longer has.
    if (server_has_news(connection.descriptor)) {
      const auto news = api.read();
      connected = news.has_value();
      failed = !connected;
      if (failed) {
        continue;
      }
      const std::size_t start = window.start;
      if (news->width && *news->width != window.width) {
        window = resized(std::move(window), *news->width);
        unwritten = true;
      }
      for (const Pan pan : news->pans) {
        window = panned(std::move(window), pan);
      }
      unwritten = unwritten || window.start != start;
    }
    if (unwritten && window.width != 0) {
      const Cells cells = cells_of(window);
      connected = api.write(cells.text, window.width, cells.cursorCell);
      failed = !connected;
      if (failed) {
        continue;
      }
      unwritten = false;
    }
    wait_for_news(*link, connection.descriptor, std::chrono::milliseconds(-1));
  }
  if (connected) {
    api.disconnect();
  }
  const std::lock_guard lock(link->mutex);
  link->closed = true;
  link->closedChanged.notify_all();
}

// ---- BrlAPI itself --------------------------------------------------------

struct BrlapiFunctions {
  brlapi_fileDescriptor (*openConnection)(const brlapi_connectionSettings_t*,
                                          brlapi_connectionSettings_t*);
  void (*closeConnection)();
  int (*enterTtyModeWithPath)(const int*, int, const char*);
  int (*leaveTtyMode)();
  int (*ignoreKeys)(brlapi_rangeType_t, const brlapi_keyCode_t*, unsigned int);
  int (*acceptKeys)(brlapi_rangeType_t, const brlapi_keyCode_t*, unsigned int);
  brlapi_paramCallbackDescriptor_t (*watchParameter)(brlapi_param_t, brlapi_param_subparam_t,
                                                     brlapi_param_flags_t, brlapi_paramCallback_t,
                                                     void*, void*, size_t);
  ssize_t (*getParameter)(brlapi_param_t, brlapi_param_subparam_t, brlapi_param_flags_t, void*,
                          size_t);
  int (*readKey)(int, brlapi_keyCode_t*);
  int (*write)(const brlapi_writeArguments_t*);
  brlapi_exceptionHandler_t (*setExceptionHandler)(brlapi_exceptionHandler_t);
  brlapi_error_t* (*errorLocation)();
};

// Only the worker thread calls BrlAPI, and libbrlapi calls back on it.
BrlapiFunctions brlapi{};
// The server reported a fault of ours: libbrlapi has closed the connection.
bool connectionLostToException = false;
// The server said that the display's size changed.
bool displaySizeChanged = false;

// The keys the game acts on; every other key stays brltty's.
constexpr std::array<brlapi_keyCode_t, 2> panning_keys{BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT,
                                                       BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT};

// libbrlapi's own handler aborts the program; this one lets the call that
// met the exception fail, and the worker reconnect.
void note_exception(int /*error*/, brlapi_packetType_t /*type*/, const void* /*packet*/,
                    size_t /*size*/) {
  connectionLostToException = true;
}

// libbrlapi 0.8 hands some of these notices over in the server's byte
// order: the size itself is asked for afterwards.
void note_display_size(brlapi_param_t /*parameter*/, brlapi_param_subparam_t /*subparam*/,
                       brlapi_param_flags_t /*flags*/, void* /*priv*/, const void* /*data*/,
                       size_t /*size*/) {
  displaySizeChanged = true;
}

// The display's cells, 0 when brltty has none (or the question failed).
unsigned display_cells() {
  brlapi_param_displaySize_t display{};
  if (brlapi.getParameter(BRLAPI_PARAM_DISPLAY_SIZE, 0, BRLAPI_PARAMF_GLOBAL, &display,
                          sizeof display) != static_cast<ssize_t>(sizeof display)) {
    return 0;
  }
  return display.columns * display.rows;
}

bool load_brlapi() {
  void* library = dlopen("libbrlapi.so.0.8", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return false;
  }
  if (!resolve(library, "brlapi_openConnection", brlapi.openConnection) ||
      !resolve(library, "brlapi_closeConnection", brlapi.closeConnection) ||
      !resolve(library, "brlapi_enterTtyModeWithPath", brlapi.enterTtyModeWithPath) ||
      !resolve(library, "brlapi_leaveTtyMode", brlapi.leaveTtyMode) ||
      !resolve(library, "brlapi_ignoreKeys", brlapi.ignoreKeys) ||
      !resolve(library, "brlapi_acceptKeys", brlapi.acceptKeys) ||
      !resolve(library, "brlapi_watchParameter", brlapi.watchParameter) ||
      !resolve(library, "brlapi_getParameter", brlapi.getParameter) ||
      !resolve(library, "brlapi_readKey", brlapi.readKey) ||
      !resolve(library, "brlapi_write", brlapi.write) ||
      !resolve(library, "brlapi_setExceptionHandler", brlapi.setExceptionHandler) ||
      !resolve(library, "brlapi_error_location", brlapi.errorLocation)) {
    dlclose(library);
    return false;
  }
  // brltty going away would otherwise kill the game with SIGPIPE on the next
  // write. Blocked on this thread, the one that calls libbrlapi, the write
  // just fails, and the rest of the process keeps its own disposition.
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
  return true;
}

void close_brlapi_connection() {
  if (!std::exchange(connectionLostToException, false)) {
    brlapi.closeConnection();
  }
}

// The host and the key come from the player's brltty settings or from
// BRLAPI_HOST and BRLAPI_AUTH.
BrailleConnection connect_brlapi() {
  const brlapi_connectionSettings_t wanted = BRLAPI_SETTINGS_INITIALIZER;
  const brlapi_fileDescriptor descriptor = brlapi.openConnection(&wanted, nullptr);
  if (descriptor < 0) {
    return {};
  }
  connectionLostToException = false;
  // Set before the connection is open, the handler does not hold.
  brlapi.setExceptionHandler(note_exception);
  // A server without a display reports none, and writing to it is a fault.
  // The path in front of no tty of our own is the X session's virtual
  // terminal (WINDOWPATH, XDG_VTNR): the game shows while the session is
  // active, and a screen reader focused elsewhere gets the display back.
  const auto* watch = brlapi.watchParameter(BRLAPI_PARAM_DISPLAY_SIZE, 0, BRLAPI_PARAMF_GLOBAL,
                                            note_display_size, nullptr, nullptr, 0);
  displaySizeChanged = false;
  const unsigned cells = display_cells();
  if (watch == nullptr || cells == 0 || brlapi.enterTtyModeWithPath(nullptr, 0, nullptr) < 0 ||
      brlapi.ignoreKeys(brlapi_rangeType_all, nullptr, 0) < 0 ||
      brlapi.acceptKeys(brlapi_rangeType_command, panning_keys.data(), panning_keys.size()) < 0) {
    close_brlapi_connection();
    return {};
  }
  return {.width = cells, .descriptor = descriptor};
}

std::optional<Pan> pan_of(brlapi_keyCode_t key) {
  switch (key & (BRLAPI_KEY_TYPE_MASK | BRLAPI_KEY_CODE_MASK)) {
    case panning_keys[0]: return Pan::left;
    case panning_keys[1]: return Pan::right;
    default: return std::nullopt;
  }
}

std::optional<BrailleNews> read_brlapi() {
  BrailleNews news;
  for (;;) {
    brlapi_keyCode_t key = 0;
    const int read = brlapi.readKey(0, &key);
    if (read == 0) {
      break;
    }
    if (read > 0) {
      if (const auto pan = pan_of(key)) {
        news.pans.push_back(*pan);
      }
      continue;
    }
    // A change of the display's size interrupts the read, after its callback.
    const brlapi_error_t& error = *brlapi.errorLocation();
    if (error.brlerrno != BRLAPI_ERROR_LIBCERR || error.libcerrno != EINTR) {
      close_brlapi_connection();
      return std::nullopt;
    }
  }
  if (std::exchange(displaySizeChanged, false)) {
    news.width = display_cells();
  }
  return news;
}

bool write_brlapi(const std::string& cells, unsigned width, int cursorCell) {
  brlapi_writeArguments_t arguments = BRLAPI_WRITEARGUMENTS_INITIALIZER;
  arguments.regionBegin = 1;
  // Negative: the server blanks whatever lies past the cells.
  arguments.regionSize = -static_cast<int>(width);
  arguments.text = cells.c_str();
  arguments.textSize = static_cast<int>(cells.size());
  arguments.cursor = cursorCell;
  arguments.charset = "UTF-8";
  if (brlapi.write(&arguments) < 0) {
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

BrailleDisplay serve_braille_display(BrailleClientApi api,
                                     std::chrono::milliseconds retryInterval) {
  const auto link = std::shared_ptr<DisplayLink>(new DisplayLink, [](DisplayLink* done) {
    for (const int end : {done->wakeRead, done->wakeWrite}) {
      if (end >= 0) {
        ::close(end);
      }
    }
    delete done;
  });
  std::array<int, 2> ends{-1, -1};
  if (!open_wake_pipe(ends)) {
    return {};
  }
  link->wakeRead = ends[0];
  link->wakeWrite = ends[1];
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
              start = !std::exchange(link->started, true);
            }
            if (start) {
              std::thread(serve, link, api, retryInterval).detach();
            }
            wake(*link);
          },
      .close =
          [link] {
            std::unique_lock lock(link->mutex);
            if (!link->started) {
              return;
            }
            link->closing = true;
            wake(*link);
            link->closedChanged.wait_for(lock, closing_patience, [&] { return link->closed; });
          },
  };
}

BrailleDisplay open_braille_display() {
  return serve_braille_display({.load = load_brlapi,
                                .connect = connect_brlapi,
                                .read = read_brlapi,
                                .write = write_brlapi,
                                .disconnect = disconnect_brlapi},
                               retry_interval);
}

}  // namespace liborvellegames::platform
