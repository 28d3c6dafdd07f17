// SPDX-License-Identifier: GPL-3.0-or-later
// An open speech service, as the library talks through it.
#pragma once

#include <functional>
#include <string>

namespace liborvellegames::platform {

// One open speech service.
struct SpeechBackend {
  // Says `text`; with `interrupt`, cuts off what is being said first.
  // False when the text could not be handed to the service in time: it is
  // not said.
  std::function<bool(const std::string& text, bool interrupt)> say;
  // Says `text`, cutting off what is being said, and returns once it has
  // been spoken, or after `maxSeconds` at the most.
  std::function<void(const std::string& text, double maxSeconds)> sayAndWait;
  // Cuts off what is being said; empty when the service cannot.
  std::function<void()> cancel;
  // Releases the connection; empty when there is nothing to release.
  std::function<void()> close;
  // True once the service has shown that it speaks nothing: it refused a
  // text, or took one and never began it. Empty for a service that cannot
  // tell.
  std::function<bool()> mute;
};

}  // namespace liborvellegames::platform
