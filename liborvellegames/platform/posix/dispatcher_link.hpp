// SPDX-License-Identifier: GPL-3.0-or-later
// The Speech Dispatcher backend's connection, as the code that writes to the
// daemon and the code that reads its answers share it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <liborvellegames/platform/speech_language.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "speech_dispatcher_client.hpp"

namespace liborvellegames::platform {

// What a reply answers. A setting of the player's voice that the daemon
// refuses leaves its default; the list of voices tells whether one speaks
// the language with its region.
enum class Reply { command, setting, voices, cancel, speak, data };

// Bytes to send whole, and the replies they are owed.
struct Piece {
  std::string bytes;
  std::vector<Reply> replies;
  bool continuation = false;  // a later piece of a long text
  bool setting = false;       // no text: a cut-off keeps it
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
  PlayerVoice player;  // its rate, pitch and volume
  // The language each connection asks for; and the one with its region that
  // it asks for instead once a voice is found to speak it.
  std::string language;
  std::string regionalLanguage;
  std::mutex mutex;  // guards everything below
  bool closed = false;
  int socket = -1;
  bool failed = false;   // the connection failed, or a write stalled
  bool refused = false;  // the daemon refused something of ours
  std::deque<Piece> outbox;
  std::deque<Owed> owed;
  SpeechClock::time_point heard{};  // when the daemon last sent bytes
  std::string unread;               // bytes of a line not yet complete
  std::vector<std::string> group;   // the lines of a reply or event so far
  // Messages taken and not yet begun, since when they wait; and the ones
  // being spoken. The daemon's events move them along.
  std::map<std::string, SpeechClock::time_point> unbegun;
  std::set<std::string> speaking;
  std::map<std::string, Early> early;  // events for messages not yet taken
  std::string lastMessage;             // the id of the latest message taken
  bool lastMessageDone = false;
  // What the daemon has shown of its voice on this connection: how many of
  // our messages it began, and whether it spoke one to its end.
  int begunMessages = 0;
  bool endedMessage = false;
  // Our texts were taken back while another voice took over: away until it
  // begins the empty message sent after them.
  bool withdrawn = false;
  double speechLevel = 1.0;  // the player's speech volume, 0 to 1
  bool writing = false;      // the writer thread runs
  bool stopWriting = false;
  std::condition_variable writerDone;
};

using LinkLock = std::unique_lock<std::mutex>;

// How long the oldest reply may be owed, with nothing heard, before the
// daemon counts as silent.
inline constexpr std::chrono::seconds reply_patience{1};
// How long the writer thread waits at a time, so that it sees a stop soon.
inline constexpr std::chrono::milliseconds writer_slice{10};

// Takes whatever the daemon has sent, without waiting: the replies owed and
// the events that tell how far each message got.
void take_daemon_input(DispatcherLink& link);

// Whether the list of voices is still to come, whole or in part.
bool owes_voice_list(const DispatcherLink& link);

// Whether the daemon has gone silent: it has owed a reply for
// `reply_patience` and sent nothing since. Our own writes that the system
// takes are no sign of a daemon's life.
bool daemon_is_silent(const DispatcherLink& link);

// Whether the daemon has shown that it speaks our messages: it spoke one to
// its end, or began one after another. Only such a daemon is waited for
// while another program's speech holds ours back in its queue.
bool daemon_speaks(const DispatcherLink& link);

// Whether the daemon, before it has shown that it speaks, has left a message
// unbegun for `unbegun_bound` while nothing of ours was spoken: it is slow
// (a voice module starting) or mute, and is left until it begins a message
// again.
bool daemon_is_slow(DispatcherLink& link);

// The volume to ask of the daemon, -100 to 100, for the player's speech
// volume `level` (0 to 1) over the volume the voice has without it
// (`voiceVolume`, nothing for the daemon's default, 100): at 1 that one, else
// that part of the way up from the quietest, -100.
std::optional<int> dispatcher_volume(std::optional<int> voiceVolume, double level);

// The language for the daemon: the player's screen-reader voice's where it
// is the texts' language (`textLanguage`, empty for English), else the texts'
// language with the region of `localeName` ("en_US.UTF-8") where they share a
// language. In `regional` the tag with a region, when a voice must be found
// to speak it; then the bare language is returned.
std::string dispatcher_language(const std::string& textLanguage, const std::string& playerLanguage,
                                const std::string& localeName, std::string& regional);

}  // namespace liborvellegames::platform
