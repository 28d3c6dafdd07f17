// SPDX-License-Identifier: GPL-3.0-or-later
// What the daemon sends back: the replies to our commands, and the events
// that move each message from taken to begun to finished.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "dispatcher_link.hpp"
#include "freed_heap.hpp"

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
    // Finished before its id came, it had begun.
    ++link.begunMessages;
    link.withdrawn = false;
    link.lastMessageDone = true;
  }
}

std::string lower_case(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A line "249-<name>\t<language>\t<variant>" of the voice list: when the voice
// speaks the language with its region, the connections ask for that from now
// on, spelt as the daemon spells it.
void take_voice(DispatcherLink& link, std::string_view line) {
  const std::size_t start = line.find('\t');
  if (link.regionalLanguage.empty() || start == std::string_view::npos) {
    return;
  }
  const std::string_view language = line.substr(start + 1, line.find('\t', start + 1) - start - 1);
  if (same_ignoring_case(language, link.regionalLanguage)) {
    link.language = language;
    link.regionalLanguage.clear();
    link.outbox.push_back({.bytes = "SET SELF LANGUAGE " + link.language + "\r\n",
                           .replies = {Reply::setting},
                           .continuation = false,
                           .setting = true});
  }
}

// The voice list runs to thousands of lines: they are taken one by one as
// they come, not kept until the reply's last.
bool voice_list_line(const DispatcherLink& link, std::string_view line) {
  return link.group.empty() && !link.owed.empty() && link.owed.front().reply == Reply::voices &&
         line.size() >= 4 && line[0] == '2' && line[3] == '-';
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
    link.refused = link.refused || owed.reply != Reply::setting;
  } else if (owed.reply == Reply::voices) {
    link.regionalLanguage.clear();  // a voice of the region was asked for as its line came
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
  const bool listing = owes_voice_list(link);
  if (link.unread.empty()) {
    link.unread = std::move(*received);
  } else {
    link.unread += *received;
  }
  std::size_t start = 0;
  for (std::size_t end = 0; (end = link.unread.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string_view line = std::string_view(link.unread).substr(start, end - start);
    if (voice_list_line(link, line)) {
      take_voice(link, line);
      continue;
    }
    link.group.emplace_back(line);
    // A reply of several lines ends with the one whose code a space follows.
    if (line.size() < 4 || line[3] != '-') {
      take_group(link, link.group);
      link.group.clear();
    }
  }
  link.unread.erase(0, start);
  if (listing && !owes_voice_list(link)) {
    // The list taken, the memory its reading took goes back to the system.
    link.unread.shrink_to_fit();
    give_back_freed_heap();
  }
}

bool owes_voice_list(const DispatcherLink& link) {
  return std::ranges::any_of(link.owed,
                             [](const Owed& owed) { return owed.reply == Reply::voices; });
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

std::string dispatcher_language(const std::string& textLanguage, const std::string& playerLanguage,
                                const std::string& localeName, std::string& regional) {
  const auto base = [](const std::string& tag) { return lower_case(tag.substr(0, tag.find('-'))); };
  const std::string texts = textLanguage.empty() ? "en" : textLanguage;
  regional.clear();
  if (!playerLanguage.empty() && base(playerLanguage) == base(texts)) {
    return playerLanguage;
  }
  std::string withRegion = texts;
  // "en_US.UTF-8", "de_AT@euro": the language, then the region.
  const std::string locale = localeName.substr(0, localeName.find_first_of(".@"));
  if (const std::size_t mark = locale.find('_');
      texts.find('-') == std::string::npos && mark != std::string::npos &&
      lower_case(locale.substr(0, mark)) == base(texts)) {
    withRegion = texts + "-" + locale.substr(mark + 1);
  }
  const std::string region = withRegion.substr(std::min(withRegion.find('-'), withRegion.size()));
  if (region.size() < 2 || region.size() > 9 ||
      !std::all_of(region.begin() + 1, region.end(),
                   [](unsigned char c) { return std::isalnum(c) != 0; })) {
    return textLanguage;
  }
  regional = withRegion;
  return base(texts);
}

}  // namespace liborvellegames::platform
