// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-name rules: a key is the name up to its first dot, and only
// names whose second dot-piece is "ogg" or "wav" in any case have one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sound_bank.hpp"

namespace {

bool is_sound_extension(std::string_view piece) {
  if (piece.size() != 3) {
    return false;
  }
  std::string lower;
  for (const char c : piece) {
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return lower == "ogg" || lower == "wav";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto key = liborvellegames::detail::sound_key(name);
  const auto firstDot = name.find('.');
  const bool qualifies =
      firstDot != std::string_view::npos &&
      is_sound_extension(name.substr(firstDot + 1).substr(0, name.substr(firstDot + 1).find('.')));
  if (key.has_value() != qualifies || (key && *key != name.substr(0, firstDot))) {
    std::abort();
  }
  return 0;
}
