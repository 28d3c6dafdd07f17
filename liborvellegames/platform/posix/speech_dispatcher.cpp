// SPDX-License-Identifier: GPL-3.0-or-later
// The Speech Dispatcher backend: the connection opened, set up and
// reopened, texts written without waiting for their replies, the rest
// written behind a speak by a thread of its own.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <liborvellegames/platform/account_home.hpp>
#include <liborvellegames/platform/speech_language.hpp>
#include <memory>
#include <thread>

#include "dispatcher_link.hpp"

namespace liborvellegames::platform {
namespace {

// Speech Dispatcher's volume where neither its configuration nor the player
// set one.
constexpr int default_volume = 100;

SpeechClock::time_point after_seconds(SpeechClock::time_point from, double seconds) {
  return from + std::chrono::duration_cast<SpeechClock::duration>(
                    std::chrono::duration<double>(std::max(seconds, 0.0)));
}

// The front piece continues a text the daemon has not yet answered for: it
// waits, so that what a new text cuts off is still ours to drop, not queued
// in the socket ahead of its CANCEL.
bool held_back(const DispatcherLink& link) {
  const Piece& piece = link.outbox.front();
  return piece.continuation && piece.sent == 0 && !link.owed.empty();
}

// Writes the outbox and takes the daemon's answers until the outbox is
// empty or held back, or `until` passes; waits with the lock released.
void pump(DispatcherLink& link, LinkLock& lock, SpeechClock::time_point until) {
  for (;;) {
    take_daemon_input(link);
    if (link.failed || link.outbox.empty() || held_back(link)) {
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
      // The daemon may answer the first line before the last is written.
      if (piece.sent == 0) {
        for (const Reply reply : piece.replies) {
          link.owed.push_back({reply, link.api.now()});
        }
      }
      piece.sent += static_cast<std::size_t>(sent);
      if (piece.sent == piece.bytes.size()) {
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

// A daemon that has gone silent leaves the rest in the outbox, for the
// speak that finds it answering again. The list of voices runs to thousands
// of lines, which the daemon cannot write while nobody reads them: it is
// read as it comes.
void write_behind(const std::shared_ptr<DispatcherLink>& link) {
  LinkLock lock(link->mutex);
  while (!link->stopWriting && !link->failed && (!link->outbox.empty() || owes_voice_list(*link)) &&
         !daemon_is_silent(*link)) {
    pump(*link, lock, link->api.now() + writer_slice);
    if (link->outbox.empty() || held_back(*link)) {
      const int socket = link->socket;
      lock.unlock();
      link->api.wait(socket, false, link->api.now() + writer_slice);
      lock.lock();
    }
  }
  link->writing = false;
  link->writerDone.notify_all();
}

// What the daemon did not take within a speak's bound goes on being
// written behind it.
void write_the_rest_behind(const std::shared_ptr<DispatcherLink>& link) {
  if ((!link->outbox.empty() || owes_voice_list(*link)) && !link->writing && !link->failed) {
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
  link.begunMessages = 0;
  link.endedMessage = false;
  link.withdrawn = false;
}

// Connects and sets the connection up: the client's name, the message
// priority (held for the connection's life, so sent once here rather than
// before every text) and the events that tell whether speech begins. Only
// at start-up may a daemon be spawned where none listens: a key press cannot
// wait for that.
bool open_connection(DispatcherLink& link, LinkLock& lock, SpeechClock::time_point deadline,
                     bool atStartup, std::string& whyNot) {
  auto connection = link.api.connect(deadline);
  bool spawned = false;
  if (connection.state == DaemonState::absent && atStartup && link.api.spawn(deadline)) {
    spawned = true;
    connection = link.api.connect(deadline);
  }
  if (connection.state == DaemonState::absent) {
    whyNot = spawned ? "the daemon started does not listen"
                     : "no daemon listens, and none could be started";
    return false;
  }
  if (connection.state == DaemonState::silent) {
    whyNot = "the daemon does not take a connection in time";
    return false;
  }
  link.socket = connection.socket;
  link.outbox.push_back({.bytes = "SET SELF CLIENT_NAME " + link.clientName +
                                  ":liborvellegames:main\r\n"
                                  "SET SELF PRIORITY MESSAGE\r\n"
                                  "SET SELF NOTIFICATION BEGIN on\r\n"
                                  "SET SELF NOTIFICATION END on\r\n"
                                  "SET SELF NOTIFICATION CANCEL on\r\n",
                         .replies = std::vector<Reply>(5, Reply::command)});
  // The player's own voice, and the texts' language, so that the daemon
  // picks a voice that speaks it. A setting refused leaves the default.
  const PlayerVoice& player = link.player;
  Piece voice{.bytes = "", .replies = {}, .continuation = false, .setting = true};
  for (const auto& [command, value] :
       {std::pair{"RATE", player.rate}, std::pair{"PITCH", player.pitch},
        std::pair{"VOLUME", dispatcher_volume(player.volume, link.speechLevel)}}) {
    if (value) {
      voice.bytes += "SET SELF " + std::string(command) + " " + std::to_string(*value) + "\r\n";
      voice.replies.push_back(Reply::setting);
    }
  }
  if (!link.language.empty()) {
    voice.bytes += "SET SELF LANGUAGE " + link.language + "\r\n";
    voice.replies.push_back(Reply::setting);
  }
  if (!voice.bytes.empty()) {
    link.outbox.push_back(std::move(voice));
  }
  if (!settle(link, lock, deadline)) {
    whyNot = link.refused  ? "the daemon refuses to set a connection up"
             : link.failed ? "the connection fails while it is set up"
                           : "the daemon does not answer in time";
    drop_connection(link, lock);
    return false;
  }
  return true;
}

// The connection can take a text: open, not failed, and not silent.
bool sound(DispatcherLink& link) {
  take_daemon_input(link);
  return link.socket >= 0 && !link.failed && !daemon_is_silent(link);
}

// Queues `text` in pieces, cutting off what is said first with `interrupt`:
// every piece not yet begun is dropped, and a piece half written is finished.
void queue_text(DispatcherLink& link, const std::string& text, bool interrupt) {
  if (interrupt) {
    std::erase_if(link.outbox,
                  [](const Piece& piece) { return piece.sent == 0 && !piece.setting; });
  }
  bool first = true;
  for (const auto& part : speech_pieces(text, piece_bytes)) {
    Piece piece{.bytes = "SPEAK\r\n" + ssip_data(part),
                .replies = {Reply::speak, Reply::data},
                .continuation = !first};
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
      std::string whyNot;
      if (!open_connection(link, lock, deadline, false, whyNot)) {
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

bool dispatcher_say(const std::shared_ptr<DispatcherLink>& link, const std::string& text,
                    bool interrupt) {
  LinkLock lock(link->mutex);
  if (link->closed || !send_text(*link, lock, text, interrupt, link->api.now() + speak_bound)) {
    return false;
  }
  write_the_rest_behind(link);
  return true;
}

// Waits until the message is spoken or cut off, or `maxSeconds` pass: false
// when the daemon did not take it within a speak's bound, did not answer
// within its patience, or left it unbegun, so that another voice says it
// in the time left.
bool dispatcher_say_and_wait(const std::shared_ptr<DispatcherLink>& link, const std::string& text,
                             double maxSeconds) {
  LinkLock lock(link->mutex);
  const auto started = link->api.now();
  const auto deadline = after_seconds(started, maxSeconds);
  if (link->closed ||
      !send_text(*link, lock, text, true, std::min(deadline, started + speak_bound)) ||
      !settle(*link, lock, std::min(deadline, link->api.now() + reply_patience))) {
    write_the_rest_behind(link);
    return false;
  }
  while (!link->lastMessageDone && !link->failed && !daemon_is_slow(*link) &&
         link->api.now() < deadline) {
    const int socket = link->socket;
    lock.unlock();
    link->api.wait(socket, false, std::min(deadline, link->api.now() + unbegun_bound));
    lock.lock();
  }
  return link->lastMessageDone || link->speaking.contains(link->lastMessage);
}

// Cancels what the daemon holds of ours, so that none of it comes out late
// over the voice that takes over, and queues an empty message after the
// cancel: when the daemon begins it, it speaks again.
void withdraw(const std::shared_ptr<DispatcherLink>& link) {
  LinkLock lock(link->mutex);
  take_daemon_input(*link);
  if (link->closed || link->socket < 0 || link->failed || link->withdrawn) {
    return;
  }
  std::erase_if(link->outbox, [](const Piece& piece) { return piece.sent == 0 && !piece.setting; });
  link->outbox.push_back({.bytes = "CANCEL SELF\r\nSPEAK\r\n" + ssip_data(""),
                          .replies = {Reply::cancel, Reply::speak, Reply::data}});
  link->withdrawn = true;
  pump(*link, lock, link->api.now() + speak_bound);
  write_the_rest_behind(link);
}

// Sets the volume on the connection now, where there is one; every later
// connection sets it up with the rest of the voice.
void set_dispatcher_volume(const std::shared_ptr<DispatcherLink>& link, double level) {
  LinkLock lock(link->mutex);
  link->speechLevel = level;
  take_daemon_input(*link);
  if (link->closed || link->socket < 0 || link->failed) {
    return;
  }
  const int volume = dispatcher_volume(link->player.volume, level).value_or(default_volume);
  link->outbox.push_back({.bytes = "SET SELF VOLUME " + std::to_string(volume) + "\r\n",
                          .replies = {Reply::setting},
                          .continuation = false,
                          .setting = true});
  pump(*link, lock, link->api.now() + speak_bound);
  write_the_rest_behind(link);
}

SpeechBackend dispatcher_backend(const std::shared_ptr<DispatcherLink>& link) {
  return SpeechBackend{
      .say = [link](const std::string& text,
                    bool interrupt) { return dispatcher_say(link, text, interrupt); },
      .sayAndWait =
          [link](const std::string& text, double maxSeconds) {
            return dispatcher_say_and_wait(link, text, maxSeconds);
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
            take_daemon_input(*link);
            return !link->closed && link->refused;
          },
      // A connection that failed is not silence: the next speak reconnects.
      .ready =
          [link] {
            const LinkLock lock(link->mutex);
            take_daemon_input(*link);
            return !link->closed &&
                   (link->socket < 0 || link->failed ||
                    (!daemon_is_silent(*link) && !daemon_is_slow(*link) && !link->withdrawn));
          },
      .withdraw = [link] { withdraw(link); },
      .setVolume = [link](double level) { set_dispatcher_volume(link, level); },
  };
}

// The locale of messages as the environment names it, whether or not the
// system has it installed: its region is the player's all the same.
std::string messages_locale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0') {
      return value;
    }
  }
  return {};
}

}  // namespace

std::optional<int> dispatcher_volume(std::optional<int> voiceVolume, double level) {
  if (level >= 1.0) {
    return voiceVolume;
  }
  const int loudest = std::clamp(voiceVolume.value_or(default_volume), -100, 100);
  return static_cast<int>(std::lround(-100.0 + std::max(level, 0.0) * (loudest + 100)));
}

std::optional<SpeechBackend> connect_speech_dispatcher(const SpeechDispatcherApi& api,
                                                       std::string& whyNot) {
  auto link = std::make_shared<DispatcherLink>();
  link->api = api;
  link->clientName = account_name();
  link->player = player_voice();
  link->language = dispatcher_language(speech_language(), player_voice().language,
                                       messages_locale(), link->regionalLanguage);
  LinkLock lock(link->mutex);
  if (!open_connection(*link, lock, api.now() + startup_bound, true, whyNot)) {
    return std::nullopt;
  }
  // Whether a voice speaks the language with its region is asked once, and
  // the answer taken while the game starts.
  if (!link->regionalLanguage.empty()) {
    link->outbox.push_back({.bytes = "LIST SYNTHESIS_VOICES\r\n",
                            .replies = {Reply::voices},
                            .continuation = false,
                            .setting = true});
    pump(*link, lock, api.now() + speak_bound);
    write_the_rest_behind(link);
  }
  return dispatcher_backend(link);
}

std::optional<SpeechBackend> open_speech_dispatcher(std::string& whyNot) {
  const auto api = load_speech_dispatcher_api(whyNot);
  return api ? connect_speech_dispatcher(*api, whyNot) : std::nullopt;
}

}  // namespace liborvellegames::platform
