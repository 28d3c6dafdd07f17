// SPDX-License-Identifier: GPL-3.0-or-later
// The INI form both ways. Any text parses into a store that writes, and
// comes back from a write unchanged. Any store, made of the bytes cut into
// section, key and value at each zero byte, is refused whole or written so
// that it reads back as it was and writes again to the very same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "settings.hpp"

namespace {

namespace detail = liborvellegames::detail;
using liborvellegames::SettingsStore;

void require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

void round_trip(const SettingsStore& store, const std::string& text) {
  require(detail::parse_ini(text) == store);
  require(detail::format_ini(detail::parse_ini(text)) == text);
}

SettingsStore store_of(std::string_view bytes) {
  SettingsStore store;
  std::string pieces[3];
  std::size_t piece = 0;
  for (const char byte : bytes) {
    if (byte != '\0') {
      pieces[piece] += byte;
      continue;
    }
    if (++piece == 3) {
      store[pieces[0]][pieces[1]] = pieces[2];
      pieces[0].clear();
      pieces[1].clear();
      pieces[2].clear();
      piece = 0;
    }
  }
  if (piece > 0) {
    store[pieces[0]];
  }
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes{reinterpret_cast<const char*>(data), size};

  const SettingsStore parsed = detail::parse_ini(bytes);
  round_trip(parsed, detail::format_ini(parsed));

  const SettingsStore made = store_of(bytes);
  std::string text;
  try {
    text = detail::format_ini(made);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  round_trip(made, text);
  return 0;
}
