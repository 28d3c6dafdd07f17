// SPDX-License-Identifier: GPL-3.0-or-later
// Which file names are sounds, apart from the decoding: it needs nothing of the
// platform.
#include "sound_bank.hpp"
#include "strings.hpp"

namespace liborvellegames::detail {

std::optional<std::string> sound_key(std::string_view fileName) {
  const auto firstDot = fileName.find('.');
  if (firstDot == std::string_view::npos) {
    return std::nullopt;
  }
  const auto secondPiece = fileName.substr(firstDot + 1);
  const auto extension = lower_case(secondPiece.substr(0, secondPiece.find('.')));
  if (extension != "ogg" && extension != "wav") {
    return std::nullopt;
  }
  return std::string(fileName.substr(0, firstDot));
}

}  // namespace liborvellegames::detail
