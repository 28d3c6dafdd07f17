// SPDX-License-Identifier: GPL-3.0-or-later
#include "braille.hpp"

#include <algorithm>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/braille_display.hpp>
#include <limits>

#include "library_state.hpp"
#include "services.hpp"
#include "speech.hpp"

namespace liborvellegames {
namespace {

platform::BrailleDisplay& display() { return detail::library_state().braille; }

// `text` as a display shows it: what a voice could say, on one line (line
// ends and tabs are blanks).
std::string displayable(std::string_view text) {
  std::string line = detail::speakable(text);
  auto blank = [](char c) { return c == '\n' || c == '\r' || c == '\t'; };
  std::replace_if(line.begin(), line.end(), blank, ' ');
  return line;
}

}  // namespace

namespace detail {

void open_braille() {
  const auto& open = services().braille;
  display() = open ? open() : platform::BrailleDisplay{};
}

void close_braille() {
  if (display().close) {
    display().close();
  }
  display() = {};
}

}  // namespace detail

void show_braille(std::string_view text, std::optional<std::size_t> cursor) {
  detail::bind_on_first_use();
  if (display().show) {
    constexpr std::size_t last_cell = std::numeric_limits<int>::max() - 1;
    display().show(displayable(text),
                   cursor ? static_cast<int>(std::min(*cursor, last_cell)) + 1 : 0);
  }
}

}  // namespace liborvellegames
