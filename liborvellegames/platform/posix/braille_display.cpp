// SPDX-License-Identifier: GPL-3.0-or-later
// The braille display through BrlAPI, loaded at run time: a worker thread
// connects, writes, reads the display's keys and size, and reconnects, so
// that brltty starting (a connection can take a second then) or going away
// never holds a key. The display owns its worker and joins it as it closes,
// after cutting short whatever call the worker is in.
#include <brlapi.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "braille_client.hpp"
#include "dynamic_library.hpp"

namespace liborvellegames::platform {
namespace {

constexpr std::chrono::milliseconds retry_interval{1000};
// The longest a server may take to answer a connection: brltty starting
// answers within about a second.
constexpr std::chrono::milliseconds answer_bound{2000};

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

void close_pipe(std::array<int, 2>& ends) {
  for (int& end : ends) {
    if (end >= 0) {
      ::close(end);
      end = -1;
    }
  }
}

void wake(int wakeWrite) {
  // A full pipe wakes the reader already.
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(wakeWrite, &byte, 1);
}

// Reads what waits on `descriptor`, which does not block.
void drain(int descriptor) {
  std::array<char, 64> drained{};
  while (::read(descriptor, drained.data(), drained.size()) > 0) {
  }
}

struct Shown {
  std::string text;
  int cursorCell = 0;
};

// What the game's thread and the worker share, under `mutex`; the game wakes
// the worker through the pipe, which the worker waits on beside the
// server's connection. The worker is the link's: the link goes only once it
// has been joined.
struct DisplayLink {
  BrailleClientApi api;
  std::chrono::milliseconds retryInterval{};
  std::mutex mutex;
  std::optional<Shown> latest;  // a text that has not reached the worker yet
  bool closing = false;
  std::array<int, 2> wake{-1, -1};  // read end, write end
  // Started with the first text; only the game's thread starts and joins it.
  std::thread worker;
};

// Waits until the game wakes the worker, the server's `descriptor` (when
// there is one) is readable, or `timeout` passes.
void wait_for_news(const DisplayLink& link, int descriptor, std::chrono::milliseconds timeout) {
  std::array<pollfd, 2> watched{{{.fd = link.wake[0], .events = POLLIN, .revents = 0},
                                 {.fd = descriptor, .events = POLLIN, .revents = 0}}};
  const nfds_t count = descriptor >= 0 ? 2 : 1;
  const int milliseconds =
      timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
  if (::poll(watched.data(), count, milliseconds) > 0 && watched[0].revents != 0) {
    drain(link.wake[0]);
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

void serve(DisplayLink& link) {
  const BrailleClientApi& api = link.api;
  bool connected = false;
  // After a failed connection, write or read the server is not asked again
  // at once: a brltty that fails each one costs no core.
  bool failed = false;
  BrailleConnection connection;
  BrailleWindow window;
  bool unwritten = false;  // `window` is not on the display yet
  const bool loaded = api.load();
  while (loaded) {
    if (std::exchange(failed, false) && rest(link, link.retryInterval)) {
      break;
    }
    if (closing(link)) {
      break;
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
    {
      // Taken once connected: the texts shown while it connected are passed over.
      const std::lock_guard lock(link.mutex);
      if (link.closing) {
        break;
      }
      if (auto shown = std::exchange(link.latest, std::nullopt)) {
        window = with_text(std::move(window), std::move(shown->text), shown->cursorCell);
        unwritten = true;
      }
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
    wait_for_news(link, connection.descriptor, std::chrono::milliseconds(-1));
  }
  if (connected) {
    api.disconnect();
  }
}

// Ends the worker: it is woken, its call cut short, and joined. Only the
// game's thread closes.
void close_link(DisplayLink& link) {
  {
    const std::lock_guard lock(link.mutex);
    link.closing = true;
  }
  if (link.worker.joinable()) {
    wake(link.wake[1]);
    if (link.api.interrupt) {
      link.api.interrupt();
    }
    link.worker.join();
  }
}

// ---- BrlAPI itself --------------------------------------------------------

struct BrlapiFunctions {
  size_t (*getHandleSize)();
  brlapi_fileDescriptor (*openConnection)(brlapi_handle_t*, const brlapi_connectionSettings_t*,
                                          brlapi_connectionSettings_t*);
  void (*closeConnection)(brlapi_handle_t*);
  void (*setClientData)(brlapi_handle_t*, void*);
  void* (*getClientData)(brlapi_handle_t*);
  int (*enterTtyModeWithPath)(brlapi_handle_t*, const int*, int, const char*);
  int (*leaveTtyMode)(brlapi_handle_t*);
  int (*ignoreKeys)(brlapi_handle_t*, brlapi_rangeType_t, const brlapi_keyCode_t*, unsigned int);
  int (*acceptKeys)(brlapi_handle_t*, brlapi_rangeType_t, const brlapi_keyCode_t*, unsigned int);
  brlapi_paramCallbackDescriptor_t (*watchParameter)(brlapi_handle_t*, brlapi_param_t,
                                                     brlapi_param_subparam_t, brlapi_param_flags_t,
                                                     brlapi_paramCallback_t, void*, void*, size_t);
  ssize_t (*getParameter)(brlapi_handle_t*, brlapi_param_t, brlapi_param_subparam_t,
                          brlapi_param_flags_t, void*, size_t);
  int (*readKey)(brlapi_handle_t*, int, brlapi_keyCode_t*);
  int (*write)(brlapi_handle_t*, const brlapi_writeArguments_t*);
  brlapi__exceptionHandler_t (*setExceptionHandler)(brlapi_handle_t*, brlapi__exceptionHandler_t);
  brlapi_error_t* (*errorLocation)();
};

// libbrlapi's functions, resolved once and never changed afterwards; nothing
// when it is not installed.
const BrlapiFunctions* brlapi_functions() {
  static const std::optional<BrlapiFunctions> functions = []() -> std::optional<BrlapiFunctions> {
    void* library = dlopen("libbrlapi.so.0.8", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      return std::nullopt;
    }
    BrlapiFunctions f{};
    if (!resolve(library, "brlapi_getHandleSize", f.getHandleSize) ||
        !resolve(library, "brlapi__openConnection", f.openConnection) ||
        !resolve(library, "brlapi__closeConnection", f.closeConnection) ||
        !resolve(library, "brlapi__setClientData", f.setClientData) ||
        !resolve(library, "brlapi__getClientData", f.getClientData) ||
        !resolve(library, "brlapi__enterTtyModeWithPath", f.enterTtyModeWithPath) ||
        !resolve(library, "brlapi__leaveTtyMode", f.leaveTtyMode) ||
        !resolve(library, "brlapi__ignoreKeys", f.ignoreKeys) ||
        !resolve(library, "brlapi__acceptKeys", f.acceptKeys) ||
        !resolve(library, "brlapi__watchParameter", f.watchParameter) ||
        !resolve(library, "brlapi__getParameter", f.getParameter) ||
        !resolve(library, "brlapi__readKey", f.readKey) ||
        !resolve(library, "brlapi__write", f.write) ||
        !resolve(library, "brlapi__setExceptionHandler", f.setExceptionHandler) ||
        !resolve(library, "brlapi_error_location", f.errorLocation)) {
      dlclose(library);
      return std::nullopt;
    }
    return f;
  }();
  return functions ? &*functions : nullptr;
}

// One display's own connection to brltty, through a handle of its own: what
// the worker's calls and libbrlapi's callbacks (on the worker's thread)
// share, and what the game's thread touches, under `mutex`, to cut a call
// short.
struct BrlapiSession {
  const BrlapiFunctions* brlapi = nullptr;
  std::unique_ptr<std::max_align_t[]> handleMemory;
  // The server reported a fault of ours: libbrlapi has closed the connection.
  bool connectionLostToException = false;
  // The server said that the display's size changed.
  bool displaySizeChanged = false;
  // The display's cells when the connection took the display: brltty keeps
  // the connection's window at that size until it takes the display again.
  unsigned ttyCells = 0;
  std::mutex mutex;
  bool interrupted = false;
  int connection = -1;             // the connection's socket while it is open
  std::array<int, 2> cut{-1, -1};  // wakes a wait for the server's answer

  // Made on the game's thread, before the worker starts.
  BrlapiSession() { open_wake_pipe(cut); }
  BrlapiSession(const BrlapiSession&) = delete;
  BrlapiSession& operator=(const BrlapiSession&) = delete;
  ~BrlapiSession() { close_pipe(cut); }

  brlapi_handle_t* handle() { return reinterpret_cast<brlapi_handle_t*>(handleMemory.get()); }
};

BrlapiSession& session_of(brlapi_handle_t* handle, const BrlapiFunctions& brlapi) {
  return *static_cast<BrlapiSession*>(brlapi.getClientData(handle));
}

// The keys the game acts on; every other key stays brltty's.
constexpr std::array<brlapi_keyCode_t, 2> panning_keys{BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT,
                                                       BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT};

// libbrlapi's own handler aborts the program; this one lets the call that
// met the exception fail, and the worker reconnect.
void note_exception(brlapi_handle_t* handle, int /*error*/, brlapi_packetType_t /*type*/,
                    const void* /*packet*/, size_t /*size*/) {
  BrlapiSession& session = session_of(handle, *brlapi_functions());
  session.connectionLostToException = true;
  const std::lock_guard lock(session.mutex);
  session.connection = -1;
}

// libbrlapi 0.8 hands some of these notices over in the server's byte
// order: the size itself is asked for afterwards.
void note_display_size(brlapi_param_t /*parameter*/, brlapi_param_subparam_t /*subparam*/,
                       brlapi_param_flags_t /*flags*/, void* priv, const void* /*data*/,
                       size_t /*size*/) {
  static_cast<BrlapiSession*>(priv)->displaySizeChanged = true;
}

// The display's cells, 0 when brltty has none (or the question failed).
unsigned display_cells(BrlapiSession& session) {
  brlapi_param_displaySize_t display{};
  if (session.brlapi->getParameter(session.handle(), BRLAPI_PARAM_DISPLAY_SIZE, 0,
                                   BRLAPI_PARAMF_GLOBAL, &display,
                                   sizeof display) != static_cast<ssize_t>(sizeof display)) {
    return 0;
  }
  return display.columns * display.rows;
}

bool load_brlapi(BrlapiSession& session) {
  session.brlapi = brlapi_functions();
  if (session.brlapi == nullptr || session.cut[0] < 0) {
    return false;
  }
  session.handleMemory = std::make_unique<std::max_align_t[]>(
      (session.brlapi->getHandleSize() + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  // brltty going away would otherwise kill the game with SIGPIPE on the next
  // write. Blocked on this thread, the one that calls libbrlapi, the write
  // just fails, and the rest of the process keeps its own disposition.
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
  return true;
}

// Gives the connection back; the game's thread no longer cuts it short.
void close_brlapi_connection(BrlapiSession& session) {
  {
    const std::lock_guard lock(session.mutex);
    session.connection = -1;
  }
  if (!std::exchange(session.connectionLostToException, false)) {
    session.brlapi->closeConnection(session.handle());
  }
}

// ---- Whether the server answers, within a bound ---------------------------

// Where libbrlapi looks for the server, by BRLAPI_HOST as brlapi.h tells it:
// nothing or ":N" is this machine's local socket N, then TCP port 4101 + N
// on this machine's loopback; "host:N" is TCP port 4101 + N on host, and
// "host" port 4101.
struct ServerPlace {
  std::string localSocket;  // empty for TCP
  std::string host;
  std::string port;
};

std::vector<ServerPlace> server_places() {
  const char* named = std::getenv("BRLAPI_HOST");
  const std::string host = named != nullptr ? named : "";
  const auto colon = host.rfind(':');
  const std::string number = colon == std::string::npos ? "0" : host.substr(colon + 1);
  const int offset = std::atoi(number.c_str());
  const std::string port = std::to_string(BRLAPI_SOCKETPORTNUM + (offset >= 0 ? offset : 0));
  if (host.empty() || colon == 0) {
    return {{.localSocket = std::string(BRLAPI_SOCKETPATH) + "/" + number, .host = "", .port = ""},
            {.localSocket = "", .host = "127.0.0.1", .port = port},
            {.localSocket = "", .host = "::1", .port = port}};
  }
  if (colon == std::string::npos) {
    return {{.localSocket = "", .host = host, .port = BRLAPI_SOCKETPORT}};
  }
  return {{.localSocket = "", .host = host.substr(0, colon), .port = port}};
}

// Waits for `events` on `socket` until `deadline`, unless the game's thread
// cuts the wait short first; true when they came.
bool wait_on_server(BrlapiSession& session, int socket, short events,
                    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    std::array<pollfd, 2> watched{{{.fd = socket, .events = events, .revents = 0},
                                   {.fd = session.cut[0], .events = POLLIN, .revents = 0}}};
    const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    return ready > 0 && watched[1].revents == 0 && watched[0].revents != 0;
  }
}

// Connects to `place` and waits for the server's first word (it speaks
// first), within the bound.
bool answers(BrlapiSession& session, const ServerPlace& place,
             std::chrono::steady_clock::time_point deadline) {
  std::vector<std::pair<sockaddr_storage, socklen_t>> addresses;
  if (!place.localSocket.empty()) {
    sockaddr_un local{};
    if (place.localSocket.size() >= sizeof local.sun_path) {
      return false;
    }
    local.sun_family = AF_UNIX;
    std::memcpy(local.sun_path, place.localSocket.c_str(), place.localSocket.size() + 1);
    sockaddr_storage address{};
    std::memcpy(&address, &local, sizeof local);
    addresses.emplace_back(address, static_cast<socklen_t>(sizeof local));
  } else {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(place.host.c_str(), place.port.c_str(), &hints, &found) != 0) {
      return false;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      sockaddr_storage address{};
      std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
      addresses.emplace_back(address, entry->ai_addrlen);
    }
    freeaddrinfo(found);
  }
  for (const auto& [address, length] : addresses) {
    const int socket = ::socket(address.ss_family, SOCK_STREAM, 0);
    if (socket < 0) {
      continue;
    }
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    ::fcntl(socket, F_SETFL, O_NONBLOCK);
    const bool started =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
        errno == EINPROGRESS;
    int error = 0;
    socklen_t errorLength = sizeof error;
    const bool answered = started && wait_on_server(session, socket, POLLOUT, deadline) &&
                          ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 &&
                          error == 0 && wait_on_server(session, socket, POLLIN, deadline);
    // Read before it goes: closed with its answer unread, the server would
    // see a reset and log it, on each attempt.
    drain(socket);
    ::close(socket);
    if (answered) {
      return true;
    }
  }
  return false;
}

bool interrupted(BrlapiSession& session) {
  const std::lock_guard lock(session.mutex);
  return session.interrupted;
}

// The host and the key come from the player's brltty settings or from
// BRLAPI_HOST and BRLAPI_AUTH. libbrlapi's own connection waits for the
// server without end: it is made only once the server has answered one of
// ours in time.
// Takes the display for the game's text and its panning keys, with a window
// of `cells`.
bool take_display(BrlapiSession& session, unsigned cells) {
  const BrlapiFunctions& brlapi = *session.brlapi;
  brlapi_handle_t* const handle = session.handle();
  if (brlapi.enterTtyModeWithPath(handle, nullptr, 0, nullptr) < 0 ||
      brlapi.ignoreKeys(handle, brlapi_rangeType_all, nullptr, 0) < 0 ||
      brlapi.acceptKeys(handle, brlapi_rangeType_command, panning_keys.data(),
                        panning_keys.size()) < 0) {
    return false;
  }
  session.ttyCells = cells;
  return true;
}

BrailleConnection connect_brlapi(BrlapiSession& session) {
  const auto deadline = std::chrono::steady_clock::now() + answer_bound;
  bool answered = false;
  for (const ServerPlace& place : server_places()) {
    if (interrupted(session) || (answered = answers(session, place, deadline))) {
      break;
    }
  }
  if (!answered || interrupted(session)) {
    return {};
  }
  const BrlapiFunctions& brlapi = *session.brlapi;
  brlapi_handle_t* const handle = session.handle();
  const brlapi_connectionSettings_t wanted = BRLAPI_SETTINGS_INITIALIZER;
  const brlapi_fileDescriptor descriptor = brlapi.openConnection(handle, &wanted, nullptr);
  if (descriptor < 0) {
    return {};
  }
  {
    const std::lock_guard lock(session.mutex);
    session.connection = descriptor;
    if (session.interrupted) {
      ::shutdown(descriptor, SHUT_RDWR);
    }
  }
  session.connectionLostToException = false;
  // Set before the connection is open, the handler and the data do not hold.
  brlapi.setClientData(handle, &session);
  brlapi.setExceptionHandler(handle, note_exception);
  // A server without a display reports none, and writing to it is a fault.
  // The path in front of no tty of our own is the X session's virtual
  // terminal (WINDOWPATH, XDG_VTNR): the game shows while the session is
  // active, and a screen reader focused elsewhere gets the display back.
  const auto* watch =
      brlapi.watchParameter(handle, BRLAPI_PARAM_DISPLAY_SIZE, 0, BRLAPI_PARAMF_GLOBAL,
                            note_display_size, &session, nullptr, 0);
  session.displaySizeChanged = false;
  const unsigned cells = display_cells(session);
  if (watch == nullptr || cells == 0 || !take_display(session, cells)) {
    close_brlapi_connection(session);
    return {};
  }
  return {.width = cells, .descriptor = descriptor};
}

// Cuts short the worker's wait for an answer and its calls on the
// connection: each fails at once, and none is made afterwards.
void interrupt_brlapi(BrlapiSession& session) {
  const std::lock_guard lock(session.mutex);
  session.interrupted = true;
  if (session.cut[1] >= 0) {
    wake(session.cut[1]);
  }
  if (session.connection >= 0) {
    ::shutdown(session.connection, SHUT_RDWR);
  }
}

std::optional<Pan> pan_of(brlapi_keyCode_t key) {
  switch (key & (BRLAPI_KEY_TYPE_MASK | BRLAPI_KEY_CODE_MASK)) {
    case panning_keys[0]: return Pan::left;
    case panning_keys[1]: return Pan::right;
    default: return std::nullopt;
  }
}

std::optional<BrailleNews> read_brlapi(BrlapiSession& session) {
  BrailleNews news;
  for (;;) {
    brlapi_keyCode_t key = 0;
    const int read = session.brlapi->readKey(session.handle(), 0, &key);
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
    const brlapi_error_t& error = *session.brlapi->errorLocation();
    if (error.brlerrno != BRLAPI_ERROR_LIBCERR || error.libcerrno != EINTR) {
      close_brlapi_connection(session);
      return std::nullopt;
    }
  }
  if (std::exchange(session.displaySizeChanged, false)) {
    const unsigned cells = display_cells(session);
    // brltty 6.5 does not resize a connection's window with the display, and
    // writes past its end once the display is wider: the display is taken
    // again, which makes the window anew at the display's size.
    if (cells != 0 && cells != session.ttyCells &&
        (session.brlapi->leaveTtyMode(session.handle()) < 0 || !take_display(session, cells))) {
      close_brlapi_connection(session);
      return std::nullopt;
    }
    news.width = cells;
  }
  return news;
}

bool write_brlapi(BrlapiSession& session, const std::string& cells, unsigned width,
                  int cursorCell) {
  brlapi_writeArguments_t arguments = BRLAPI_WRITEARGUMENTS_INITIALIZER;
  // Exactly the window's cells: a region that fills to the display's end
  // is written past a window made before the display grew.
  arguments.regionBegin = 1;
  arguments.regionSize = static_cast<int>(width);
  arguments.text = cells.c_str();
  arguments.textSize = static_cast<int>(cells.size());
  arguments.cursor = cursorCell;
  arguments.charset = "UTF-8";
  if (session.brlapi->write(session.handle(), &arguments) < 0) {
    close_brlapi_connection(session);
    return false;
  }
  return true;
}

void disconnect_brlapi(BrlapiSession& session) {
  session.brlapi->leaveTtyMode(session.handle());
  close_brlapi_connection(session);
}

}  // namespace

BrailleDisplay serve_braille_display(BrailleClientApi api,
                                     std::chrono::milliseconds retryInterval) {
  // The last copy of the display ends the worker before the link goes, when
  // the display was not closed.
  const auto link = std::shared_ptr<DisplayLink>(new DisplayLink, [](DisplayLink* done) {
    close_link(*done);
    close_pipe(done->wake);
    delete done;
  });
  if (!open_wake_pipe(link->wake)) {
    return {};
  }
  link->api = std::move(api);
  link->retryInterval = retryInterval;
  // The worker starts with the first text, not before: until the window is
  // open the game has nothing to show, and start-up changes the environment
  // only while no other thread runs.
  return BrailleDisplay{
      .show =
          [link](const std::string& text, int cursorCell) {
            {
              const std::lock_guard lock(link->mutex);
              if (link->closing) {
                return;
              }
              link->latest = Shown{.text = text, .cursorCell = cursorCell};
            }
            if (!link->worker.joinable()) {
              link->worker = std::thread(serve, std::ref(*link));
            }
            wake(link->wake[1]);
          },
      .close = [link] { close_link(*link); },
  };
}

BrailleDisplay open_braille_display() {
  const auto session = std::make_shared<BrlapiSession>();
  return serve_braille_display(
      {.load = [session] { return load_brlapi(*session); },
       .connect = [session] { return connect_brlapi(*session); },
       .read = [session] { return read_brlapi(*session); },
       .write = [session](
                    const std::string& cells, unsigned width,
                    int cursorCell) { return write_brlapi(*session, cells, width, cursorCell); },
       .disconnect = [session] { disconnect_brlapi(*session); },
       .interrupt = [session] { interrupt_brlapi(*session); }},
      retry_interval);
}

}  // namespace liborvellegames::platform
