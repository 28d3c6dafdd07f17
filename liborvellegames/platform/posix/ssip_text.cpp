// SPDX-License-Identifier: GPL-3.0-or-later
// Texts as SSIP carries them.
#include "speech_dispatcher_client.hpp"

namespace liborvellegames::platform {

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

}  // namespace liborvellegames::platform
