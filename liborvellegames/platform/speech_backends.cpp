// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <speech-dispatcher/libspeechd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "speech_dispatcher_client.hpp"

namespace liborvellegames::platform {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

SpeechClock::time_point after_seconds(SpeechClock::time_point from, double seconds) {
  return from + duration_cast<SpeechClock::duration>(
                    std::chrono::duration<double>(std::max(seconds, 0.0)));
}

// ---- Waits on sockets that end at a deadline ------------------------------------

int milliseconds_left(SpeechClock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - SpeechClock::now());
  return static_cast<int>(std::max<milliseconds::rep>(left.count(), 0));
}

bool wait_for(int socket, short events, SpeechClock::time_point deadline) {
  pollfd entry{.fd = socket, .events = events, .revents = 0};
  int ready = 0;
  do {
    ready = poll(&entry, 1, milliseconds_left(deadline));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Where the daemon listens, or nothing when `address` names no place.
std::optional<SocketAddress> socket_address(const SPDConnectionAddress& address) {
  SocketAddress result;
  if (address.method == SPD_METHOD_UNIX_SOCKET) {
    auto& unix_address = reinterpret_cast<sockaddr_un&>(result.storage);
    if (address.unix_socket_name == nullptr ||
        std::strlen(address.unix_socket_name) >= sizeof unix_address.sun_path) {
      return std::nullopt;
    }
    unix_address.sun_family = AF_UNIX;
    std::strcpy(unix_address.sun_path, address.unix_socket_name);
    result.length = sizeof unix_address;
    return result;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.inet_socket_port);
  if (getaddrinfo(address.inet_socket_host, port.c_str(), &hints, &found) != 0) {
    return std::nullopt;
  }
  std::memcpy(&result.storage, found->ai_addr, found->ai_addrlen);
  result.length = found->ai_addrlen;
  freeaddrinfo(found);
  return result;
}

// Starts connecting a non-blocking socket: the socket, or -1 when nothing
// listens there.
int start_connecting(const SocketAddress& address) {
  const int socket_fd =
      socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // A Unix socket whose queue is full says EAGAIN: something is there but
  // does not take connections, which the wait for an answer then shows.
  if (socket_fd >= 0 &&
      connect(socket_fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
          0 &&
      errno != EINPROGRESS && errno != EAGAIN) {
    close(socket_fd);
    return -1;
  }
  return socket_fd;
}

DaemonConnection connect_at(SPDConnectionAddress* (*default_address)(char**),
                            void (*free_address)(SPDConnectionAddress*),
                            SpeechClock::time_point deadline) {
  char* error = nullptr;
  const std::unique_ptr<SPDConnectionAddress, decltype(free_address)> address(
      default_address(&error), free_address);
  std::free(error);
  const auto target = address ? socket_address(*address) : std::nullopt;
  const int socket_fd = target ? start_connecting(*target) : -1;
  if (socket_fd < 0) {
    return {};
  }
  if (!wait_for(socket_fd, POLLOUT, deadline)) {
    close(socket_fd);
    return {.state = DaemonState::silent};
  }
  int error_code = 0;
  socklen_t length = sizeof error_code;
  if (getsockopt(socket_fd, SOL_SOCKET, SO_ERROR, &error_code, &length) != 0 || error_code != 0) {
    close(socket_fd);
    return {};
  }
  return {.state = DaemonState::answering, .socket = socket_fd};
}

std::optional<std::string> receive_available(int socket_fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t received = recv(socket_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received > 0) {
      bytes.append(buffer, static_cast<std::size_t>(received));
    } else if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return bytes.empty() ? std::nullopt : std::optional(bytes);
    } else if (errno != EINTR) {
      return bytes;
    }
  }
}

std::ptrdiff_t send_available(int socket_fd, std::string_view bytes) {
  for (;;) {
    const ssize_t sent = ::send(socket_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) {
      return sent;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    if (errno != EINTR) {
      return -1;
    }
  }
}

// The name the client library gives a connection's user.
std::string user_name() {
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "unknown";
}

// ---- The Speech Dispatcher backend ----------------------------------------------

// What a reply answers.
enum class Reply { command, cancel, speak, data };

// Bytes to send whole, and the replies they are owed.
struct Piece {
  std::string bytes;
  std::vector<Reply> replies;
  std::size_t sent = 0;
};

// How far a message got before the reply that gives its id.
enum class Early { begun, finished };

struct Owed {
  Reply reply;
  SpeechClock::time_point sentAt;
};

// The backend's connection, shared by the copies of its functions and by
// the thread that writes behind a speak what the daemon did not take in
// time. Texts are sent without waiting for the daemon's replies, which are
// taken as they come: a slow daemon then costs a key press nothing, and a
// hung one is noticed at the next speak.
struct DispatcherLink {
  SpeechDispatcherApi api;
  std::string clientName;
  std::mutex mutex;  // guards everything below
  bool closed = false;
  int socket = -1;
  bool failed = false;   // the connection failed, or a write stalled
  bool refused = false;  // the daemon refused something of ours
  std::deque<Piece> outbox;
  std::deque<Owed> owed;
  SpeechClock::time_point heard{};  // when the daemon last took or sent bytes
  std::string unread;               // bytes of a line not yet complete
  std::vector<std::string> group;   // the lines of a reply or event so far
  // Messages taken and not yet begun, since when they wait; and the ones
  // being spoken. The daemon's events move them along.
  std::map<std::string, SpeechClock::time_point> unbegun;
  std::set<std::string> speaking;
  std::map<std::string, Early> early;  // events for messages not yet taken
  std::string lastMessage;             // the id of the latest message taken
  bool lastMessageDone = false;
  bool writing = false;  // the writer thread runs
  bool stopWriting = false;
  std::condition_variable writerDone;
};

using LinkLock = std::unique_lock<std::mutex>;

// How long replies may be owed, with nothing heard, before the daemon counts
// as hung; and how long the writer thread lets a write make no progress.
constexpr std::chrono::seconds reply_patience{1};
// How long the writer thread waits at a time, so that it sees a stop soon.
constexpr milliseconds writer_slice{10};

void message_finished(DispatcherLink& link, const std::string& id) {
  link.unbegun.erase(id);
  link.speaking.erase(id);
  if (id == link.lastMessage) {
    link.lastMessageDone = true;
  }
  // The messages queued behind it only now get their turn.
  if (link.speaking.empty()) {
    for (auto& [message, since] : link.unbegun) {
      since = std::max(since, link.api.now());
    }
  }
}

// Whether message id `a` came after `b`: the daemon numbers them in order.
bool later_message(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() > b.size() : a > b;
}

void take_event(DispatcherLink& link, const std::string& code, const std::string& id) {
  const bool begun = code == "701";
  if (!begun && code != "702" && code != "703") {
    return;
  }
  if (link.unbegun.contains(id) || link.speaking.contains(id)) {
    if (begun) {
      link.unbegun.erase(id);
      link.speaking.insert(id);
    } else {
      message_finished(link, id);
    }
  } else if (later_message(id, link.lastMessage)) {
    // An event may come before the reply that gives the message's id.
    const Early reached = begun ? Early::begun : Early::finished;
    const auto [entry, added] = link.early.try_emplace(id, reached);
    if (!added) {
      entry->second = std::max(entry->second, reached);
    }
  }
}

void message_taken(DispatcherLink& link, const std::string& id, SpeechClock::time_point sentAt) {
  link.lastMessage = id;
  link.lastMessageDone = false;
  const auto early = link.early.extract(id);
  if (early.empty()) {
    link.unbegun[id] = sentAt;
  } else if (early.mapped() == Early::begun) {
    link.speaking.insert(id);
  } else {
    link.lastMessageDone = true;
  }
}

// A reply "NNN-...\r\n...NNN text\r\n" or an event "70x-<message id>\r\n
// 70x-<client id>\r\n70x <name>\r\n", as its lines.
void take_group(DispatcherLink& link, const std::vector<std::string>& lines) {
  const std::string& last = lines.back();
  const std::string id = lines.size() > 1 ? lines.front().substr(4) : std::string();
  if (last.starts_with('7')) {
    take_event(link, last.substr(0, 3), id);
    return;
  }
  if (link.owed.empty()) {
    return;
  }
  const Owed owed = link.owed.front();
  link.owed.pop_front();
  if (!last.starts_with('2')) {
    link.refused = true;
  } else if (owed.reply == Reply::data && !id.empty()) {
    message_taken(link, id, owed.sentAt);
  } else if (owed.reply == Reply::cancel) {
    // Nothing said before the cancel is spoken any more, whatever events
    // a daemon sends for it.
    link.unbegun.clear();
    link.speaking.clear();
    link.lastMessageDone = true;
  }
}

// Takes whatever the daemon has sent, without waiting.
void read_input(DispatcherLink& link) {
  if (link.socket < 0 || link.failed) {
    return;
  }
  const auto received = link.api.receive(link.socket);
  if (!received) {
    link.failed = true;
    return;
  }
  if (received->empty()) {
    return;
  }
  link.heard = link.api.now();
  link.unread += *received;
  std::size_t start = 0;
  for (std::size_t end = 0; (end = link.unread.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    link.group.push_back(link.unread.substr(start, end - start));
    // A reply of several lines ends with the one whose code a space follows.
    if (link.group.back().size() < 4 || link.group.back()[3] != '-') {
      take_group(link, link.group);
      link.group.clear();
    }
  }
  link.unread.erase(0, start);
}

// Writes the outbox and takes the daemon's answers until the outbox is
// empty or `until` passes; waits with the lock released.
void pump(DispatcherLink& link, LinkLock& lock, SpeechClock::time_point until) {
  for (;;) {
    read_input(link);
    if (link.failed || link.outbox.empty()) {
      return;
    }
    Piece& piece = link.outbox.front();
    const std::ptrdiff_t sent =
        link.api.send(link.socket, std::string_view(piece.bytes).substr(piece.sent));
    if (sent < 0) {
      link.failed = true;
      return;
    }
    if (sent > 0) {
      link.heard = link.api.now();
      piece.sent += static_cast<std::size_t>(sent);
      if (piece.sent == piece.bytes.size()) {
        for (const Reply reply : piece.replies) {
          link.owed.push_back({reply, link.heard});
        }
        link.outbox.pop_front();
      }
      continue;
    }
    if (link.api.now() >= until) {
      return;
    }
    const int socket = link.socket;
    lock.unlock();
    link.api.wait(socket, true, until);
    lock.lock();
    if (link.socket != socket) {
      return;
    }
  }
}

// Writes everything and takes every reply, or gives up at `deadline`: true
// when all went out and the daemon accepted it.
bool settle(DispatcherLink& link, LinkLock& lock, SpeechClock::time_point deadline) {
  for (;;) {
    pump(link, lock, deadline);
    if (link.failed || link.refused) {
      return false;
    }
    if (link.outbox.empty() && link.owed.empty()) {
      return true;
    }
    if (link.api.now() >= deadline) {
      return false;
    }
    if (link.outbox.empty()) {
      const int socket = link.socket;
      lock.unlock();
      link.api.wait(socket, false, deadline);
      lock.lock();
    }
  }
}

void write_behind(const std::shared_ptr<DispatcherLink>& link) {
  LinkLock lock(link->mutex);
  while (!link->stopWriting && !link->failed && !link->outbox.empty()) {
    pump(*link, lock, link->api.now() + writer_slice);
    if (link->api.now() - link->heard > reply_patience) {
      link->failed = true;
    }
  }
  link->writing = false;
  link->writerDone.notify_all();
}

// What the daemon did not take within a speak's bound goes on being
// written behind it.
void write_the_rest_behind(const std::shared_ptr<DispatcherLink>& link) {
  if (!link->outbox.empty() && !link->writing && !link->failed) {
    link->writing = true;
    link->stopWriting = false;
    std::thread(write_behind, link).detach();
  }
}

void drop_connection(DispatcherLink& link, LinkLock& lock) {
  link.stopWriting = true;
  link.writerDone.wait(lock, [&] { return !link.writing; });
  if (link.socket >= 0) {
    link.api.close(link.socket);
  }
  link.socket = -1;
  link.failed = false;
  link.outbox.clear();
  link.owed.clear();
  link.unread.clear();
  link.group.clear();
  link.unbegun.clear();
  link.speaking.clear();
  link.early.clear();
}

// Connects and sets the connection up: the client's name, the message
// priority (held for the connection's life, so sent once here rather than
// before every text) and the events that tell whether speech begins. Only
// at start-up may a daemon be spawned where none listens: a key press cannot
// wait for that.
bool open_connection(DispatcherLink& link, LinkLock& lock, SpeechClock::time_point deadline,
                     bool at_startup) {
  auto connection = link.api.connect(deadline);
  if (connection.state == DaemonState::absent && at_startup && link.api.spawn()) {
    deadline = link.api.now() + startup_bound;
    connection = link.api.connect(deadline);
  }
  if (connection.state != DaemonState::answering) {
    return false;
  }
  link.socket = connection.socket;
  link.heard = link.api.now();
  link.outbox.push_back({.bytes = "SET SELF CLIENT_NAME " + link.clientName +
                                  ":liborvellegames:main\r\n"
                                  "SET SELF PRIORITY MESSAGE\r\n"
                                  "SET SELF NOTIFICATION BEGIN on\r\n"
                                  "SET SELF NOTIFICATION END on\r\n"
                                  "SET SELF NOTIFICATION CANCEL on\r\n",
                         .replies = std::vector<Reply>(5, Reply::command)});
  if (!settle(link, lock, deadline)) {
    drop_connection(link, lock);
    return false;
  }
  return true;
}

// The connection can take a text: open, not failed, and not owing replies
// for longer than its patience.
bool sound(DispatcherLink& link) {
  read_input(link);
  return link.socket >= 0 && !link.failed &&
         (link.owed.empty() || link.api.now() - link.heard < reply_patience);
}

// Queues `text` in pieces, cutting off what is said first with `interrupt`:
// every piece not yet begun is dropped, and a piece half written is finished.
void queue_text(DispatcherLink& link, const std::string& text, bool interrupt) {
  if (interrupt) {
    std::erase_if(link.outbox, [](const Piece& piece) { return piece.sent == 0; });
  }
  bool first = true;
  for (const auto& part : speech_pieces(text, piece_bytes)) {
    Piece piece{.bytes = "SPEAK\r\n" + ssip_data(part), .replies = {Reply::speak, Reply::data}};
    if (first && interrupt) {
      piece.bytes.insert(0, "CANCEL SELF\r\n");
      piece.replies.insert(piece.replies.begin(), Reply::cancel);
    }
    first = false;
    link.outbox.push_back(std::move(piece));
  }
}

// Queues `text` on the connection when it is sound, else on a new one,
// where nothing of ours is left to cut off; a connection that fails on the
// way is left for a new one too. False when there is none.
bool send_text(DispatcherLink& link, LinkLock& lock, const std::string& text, bool interrupt,
               SpeechClock::time_point deadline) {
  for (bool again = true;; again = false) {
    if (!sound(link)) {
      drop_connection(link, lock);
      if (!open_connection(link, lock, deadline, false)) {
        return false;
      }
      interrupt = false;
    }
    queue_text(link, text, interrupt);
    pump(link, lock, deadline);
    if (!link.failed || !again) {
      return !link.failed;
    }
  }
}

bool is_mute(DispatcherLink& link) {
  read_input(link);
  if (link.refused) {
    return true;
  }
  const auto now = link.api.now();
  return link.speaking.empty() && std::ranges::any_of(link.unbegun, [&](const auto& message) {
           return now - message.second >= mute_bound;
         });
}

bool dispatcher_say(const std::shared_ptr<DispatcherLink>& link, const std::string& text,
                    bool interrupt) {
  LinkLock lock(link->mutex);
  if (link->closed || !send_text(*link, lock, text, interrupt, link->api.now() + speak_bound)) {
    return false;
  }
  write_the_rest_behind(link);
  return true;
}

// Waits until the message is spoken or cut off, the daemon shows itself
// mute, or `deadline` passes.
void dispatcher_say_and_wait(DispatcherLink& link, const std::string& text, double max_seconds) {
  LinkLock lock(link.mutex);
  if (link.closed) {
    return;
  }
  const auto deadline = after_seconds(link.api.now(), max_seconds);
  if (!send_text(link, lock, text, true, deadline) || !settle(link, lock, deadline)) {
    return;
  }
  while (!link.lastMessageDone && !link.failed && !is_mute(link) && link.api.now() < deadline) {
    const int socket = link.socket;
    lock.unlock();
    link.api.wait(socket, false, std::min(deadline, link.api.now() + mute_bound));
    lock.lock();
  }
}

SpeechBackend dispatcher_backend(const std::shared_ptr<DispatcherLink>& link) {
  return SpeechBackend{
      .say = [link](const std::string& text,
                    bool interrupt) { return dispatcher_say(link, text, interrupt); },
      .say_and_wait =
          [link](const std::string& text, double max_seconds) {
            dispatcher_say_and_wait(*link, text, max_seconds);
          },
      .cancel = {},
      .close =
          [link] {
            LinkLock lock(link->mutex);
            drop_connection(*link, lock);
            link->closed = true;
          },
      .mute =
          [link] {
            const LinkLock lock(link->mutex);
            return !link->closed && is_mute(*link);
          },
  };
}

// ---- The system voice -----------------------------------------------------------

struct EspeakApi {
  int (*initialize)(espeak_AUDIO_OUTPUT, int, const char*, int);
  espeak_ERROR (*set_voice_by_name)(const char*);
  espeak_ERROR (*cancel)();
  espeak_ERROR (*synth)(const void*, size_t, unsigned int, espeak_POSITION_TYPE, unsigned int,
                        unsigned int, unsigned int*, void*);
  int (*is_playing)();
};

// The screen-reader style voice always cuts off what it is saying.
void espeak_say(const EspeakApi& api, const std::string& text) {
  api.cancel();
  api.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
}

// espeak_Synchronize is this same wait with no bound.
void espeak_wait(const EspeakApi& api, double max_seconds) {
  constexpr milliseconds poll_interval{20};
  const auto deadline = after_seconds(SpeechClock::now(), max_seconds);
  while (api.is_playing() != 0 && SpeechClock::now() < deadline) {
    std::this_thread::sleep_for(poll_interval);
  }
}

}  // namespace

std::string ssip_data(const std::string& text) {
  std::string data;
  data.reserve(text.size() + 8);
  if (text.starts_with('.')) {
    data += '.';
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    data += text[i];
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r' && i + 1 < text.size() &&
        text[i + 1] == '.') {
      data += '.';
    }
  }
  data += "\r\n.\r\n";
  return data;
}

std::vector<std::string> speech_pieces(const std::string& text, std::size_t limit) {
  std::vector<std::string> pieces;
  std::string_view rest = text;
  while (rest.size() > limit) {
    std::size_t cut = rest.substr(0, limit).find_last_of('\n');
    if (cut == std::string_view::npos) {
      cut = rest.substr(0, limit).find_last_of(" \t");
    }
    if (cut == std::string_view::npos) {
      // No character is cut in two: a UTF-8 continuation byte never starts a piece.
      cut = limit;
      while (cut > 1 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) {
        --cut;
      }
    } else {
      ++cut;
    }
    pieces.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  pieces.emplace_back(rest);
  return pieces;
}

std::optional<SpeechDispatcherApi> load_speech_dispatcher_api() {
  // Kept loaded for the program's life: its functions are called later.
  void* library = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return std::nullopt;
  }
  SPDConnection* (*open)(const char*, const char*, const char*, SPDConnectionMode) = nullptr;
  void (*close_connection)(SPDConnection*) = nullptr;
  SPDConnectionAddress* (*default_address)(char**) = nullptr;
  void (*free_address)(SPDConnectionAddress*) = nullptr;
  if (!resolve(library, "spd_open", open) || !resolve(library, "spd_close", close_connection) ||
      !resolve(library, "spd_get_default_address", default_address) ||
      !resolve(library, "SPDConnectionAddress__free", free_address)) {
    dlclose(library);
    return std::nullopt;
  }
  return SpeechDispatcherApi{
      .connect =
          [default_address, free_address](SpeechClock::time_point deadline) {
            return connect_at(default_address, free_address, deadline);
          },
      .spawn =
          [open, close_connection] {
            // The library's open starts the daemon and greets it; its
            // close says goodbye and waits for the answer, which gets no time.
            SPDConnection* connection = open("liborvellegames", "spawn", nullptr, SPD_MODE_SINGLE);
            if (connection == nullptr) {
              return false;
            }
            const timeval moment{.tv_sec = 0, .tv_usec = 1000};
            setsockopt(connection->socket, SOL_SOCKET, SO_RCVTIMEO, &moment, sizeof moment);
            setsockopt(connection->socket, SOL_SOCKET, SO_SNDTIMEO, &moment, sizeof moment);
            close_connection(connection);
            return true;
          },
      .send = send_available,
      .receive = receive_available,
      .wait =
          [](int socket_fd, bool writing, SpeechClock::time_point deadline) {
            wait_for(socket_fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), deadline);
          },
      .close = [](int socket_fd) { ::close(socket_fd); },
      .now = SpeechClock::now,
  };
}

std::optional<SpeechBackend> connect_speech_dispatcher(const SpeechDispatcherApi& api) {
  // A daemon that goes away would otherwise kill the game with SIGPIPE on
  // the next say; ignored, the call just fails.
  std::signal(SIGPIPE, SIG_IGN);
  auto link = std::make_shared<DispatcherLink>();
  link->api = api;
  link->clientName = user_name();
  LinkLock lock(link->mutex);
  if (!open_connection(*link, lock, api.now() + startup_bound, true)) {
    return std::nullopt;
  }
  return dispatcher_backend(link);
}

std::optional<SpeechBackend> open_speech_dispatcher() {
  const auto api = load_speech_dispatcher_api();
  return api ? connect_speech_dispatcher(*api) : std::nullopt;
}

std::optional<SpeechBackend> open_system_voice() {
  void* library = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return std::nullopt;
  }
  EspeakApi api{};
  if (!resolve(library, "espeak_Initialize", api.initialize) ||
      !resolve(library, "espeak_SetVoiceByName", api.set_voice_by_name) ||
      !resolve(library, "espeak_Cancel", api.cancel) ||
      !resolve(library, "espeak_Synth", api.synth) ||
      !resolve(library, "espeak_IsPlaying", api.is_playing)) {
    dlclose(library);
    return std::nullopt;
  }
  // With the don't-exit flag, missing voice data give a sample rate of 0
  // rather than an error; and a voice that cannot be set says nothing.
  constexpr int dont_exit_on_error = 0x8000;
  if (api.initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, dont_exit_on_error) <= 0 ||
      api.set_voice_by_name("en") != EE_OK) {
    // Its playback thread may be running: the library stays loaded.
    return std::nullopt;
  }
  return SpeechBackend{
      .say =
          [api](const std::string& text, bool /*interrupt*/) {
            espeak_say(api, text);
            return true;
          },
      .say_and_wait =
          [api](const std::string& text, double max_seconds) {
            espeak_say(api, text);
            espeak_wait(api, max_seconds);
          },
      .cancel = [api] { api.cancel(); },
      .close = {},
      .mute = {},
  };
}

}  // namespace liborvellegames::platform
