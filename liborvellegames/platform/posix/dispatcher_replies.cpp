// SPDX-License-Identifier: GPL-3.0-or-later
// What the daemon sends back: the replies to our commands, and the events
// that move each message from taken to begun to finished.
#include <algorithm>

#include "dispatcher_link.hpp"

namespace liborvellegames::platform {
namespace {

void message_begun(DispatcherLink& link, const std::string& id) {
  link.speaking.insert(id);
  ++link.begunMessages;
  link.withdrawn = false;
}

void message_finished(DispatcherLink& link, const std::string& id, bool spoken) {
  if (spoken && link.speaking.contains(id)) {
    link.endedMessage = true;
  }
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
      message_begun(link, id);
    } else {
      message_finished(link, id, code == "702");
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
    message_begun(link, id);
  } else {
    ++link.begunMessages;
    link.withdrawn = false;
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

}  // namespace

void take_daemon_input(DispatcherLink& link) {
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

bool daemon_is_silent(const DispatcherLink& link) {
  return !link.owed.empty() &&
         link.api.now() - std::max(link.owed.front().sentAt, link.heard) >= reply_patience;
}

bool daemon_speaks(const DispatcherLink& link) {
  return link.endedMessage || link.begunMessages >= 2;
}

bool daemon_is_slow(DispatcherLink& link) {
  take_daemon_input(link);
  const auto now = link.api.now();
  return !daemon_speaks(link) && link.speaking.empty() &&
         std::ranges::any_of(link.unbegun, [&](const auto& message) {
           return now - message.second >= unbegun_bound;
         });
}

}  // namespace liborvellegames::platform
