// SPDX-License-Identifier: GPL-3.0-or-later
// An open voice, as the library talks through it.
#pragma once

#include <functional>
#include <string>

namespace liborvellegames::platform {

// One open voice: a speech server's connection, a screen reader, a voice of
// the game's own.
struct SpeechBackend {
  // Says `text`; with `interrupt`, cuts off what is being said first.
  // False when the voice could not take the text in time: it is not said.
  std::function<bool(const std::string& text, bool interrupt)> say;
  // Says `text`, cutting off what is being said, and returns once it has
  // been spoken, or after `maxSeconds` at the most. False when the voice
  // did not take the text or went silent over it: another voice owes it.
  // Empty for a voice that speaks on its own after the game has ended.
  std::function<bool(const std::string& text, double maxSeconds)> sayAndWait;
  // Cuts off what is being said; empty when the voice cannot.
  std::function<void()> cancel;
  // Releases the connection; empty when there is nothing to release.
  std::function<void()> close;
  // True once the voice has shown that it will speak nothing (it refused a
  // text, or its device failed): it is given up. Empty for a voice that
  // cannot tell.
  std::function<bool()> mute;
  // A check cheap enough to make before every text: false while the voice
  // is away (a daemon that has gone silent, a screen reader that is not
  // running) and another one should speak. Empty for a voice that is always
  // there while it is open.
  std::function<bool()> ready;
  // Takes back what the voice was given and has not said, when another voice
  // takes over while it is away, so that none of it comes out late; it is
  // away until it shows that it speaks again. Empty for a voice that keeps
  // nothing for later.
  std::function<void()> withdraw;
};

}  // namespace liborvellegames::platform
