// SPDX-License-Identifier: GPL-3.0-or-later
// The text reader: the player walks through a list of lines by ear, hears it
// whole or copies from it. Instructions and credits are shown in it.
#include <liborvellegames/liborvellegames.hpp>
#include <stdexcept>

#include "data_paths.hpp"
#include "list_screen.hpp"
#include "services.hpp"
#include "text_files.hpp"

namespace liborvellegames {
namespace {

constexpr std::string_view end_of_text = "End of text.";
constexpr std::string_view copy_failed = "Failed to copy the text to the clipboard.";
constexpr std::string_view instructions_missing = "Instructions file is missing.";
constexpr std::string_view credits_missing = "Credits file is missing.";

std::string join(const std::vector<std::string>& text, std::size_t first, std::size_t last,
                 std::string_view separator) {
  std::string joined;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) {
      joined += separator;
    }
    joined += text[i];
  }
  return joined;
}

// A clipboard that throws counts as one that refuses: either way the player
// hears that the copy failed and goes on reading.
bool put_on_clipboard(const std::string& copied) {
  try {
    return detail::services().clipboard(copied);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void display_text(std::vector<std::string>& text) {
  text.insert(text.begin(), std::string(help_line));
  text.emplace_back(end_of_text);
  const std::size_t last = text.size() - 1;
  std::size_t i = 0;
  speak(text[i]);
  for (;;) {
    const Event event = wait_event();
    if (event.keyPress) {
      const Key key = event.key;
      if (key == Key::escape || key == Key::enter) {
        return;
      }
      if (key == Key::down && i < last) {
        ++i;
      }
      if (key == Key::up && i > 0) {
        --i;
      }
      speak(key == Key::space ? join(text, 1, last + 1, " ") : text[i]);
      // The display holds a line: the whole text would not fit.
      if (key == Key::space) {
        show_braille(text[i]);
      }
      if (key == Key::c) {
        speak(put_on_clipboard(text[i]) ? "Copied " + text[i] + " to the clipboard."
                                        : std::string(copy_failed));
      }
      if (key == Key::t) {
        speak(put_on_clipboard(join(text, 1, last, "")) ? "Copied entire message to the clipboard."
                                                        : copy_failed);
      }
    }
    detail::discard_and_pause();
  }
}

void instructions() {
  std::vector<std::string> text;
  try {
    text = detail::read_text_file(detail::instructions_file);
  } catch (const std::exception&) {
    text = {std::string(instructions_missing)};
  }
  display_text(text);
}

void credits() {
  std::vector<std::string> text;
  try {
    // Start-up sets the name; before it there is no header to build.
    if (game_name().empty()) {
      throw std::runtime_error("the game name is not set");
    }
    text = detail::read_text_file(detail::credits_file);
    text.insert(text.begin(), game_name() + ": brought to you by Harrowmere");
  } catch (const std::exception&) {
    text = {std::string(credits_missing)};
  }
  display_text(text);
}

}  // namespace liborvellegames
