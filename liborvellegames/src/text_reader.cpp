// SPDX-License-Identifier: GPL-3.0-or-later
// The text reader: the player walks through a list of lines by ear, hears it
// whole or copies from it. Instructions and credits are shown in it.
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <stdexcept>

#include "data_paths.hpp"
#include "list_screen.hpp"
#include "services.hpp"
#include "text_files.hpp"
#include "translation.hpp"

namespace liborvellegames {
namespace {

// TRANSLATORS: the text reader's last line, after the text.
const char* const end_of_text = translatable("End of text.");
// TRANSLATORS: said in the text reader when C or T could not copy.
const char* const copy_failed = translatable("Failed to copy the text to the clipboard.");
// TRANSLATORS: the text reader's only line when the instructions cannot be read.
const char* const instructions_missing = translatable("Instructions file is missing.");
// TRANSLATORS: the text reader's only line when the credits cannot be read.
const char* const credits_missing = translatable("Credits file is missing.");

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

// The lines of the game's text file `name` in the player's language
// (files/<language>/<name>, then files/<language without its region>/<name>),
// else of the English one, files/<name>.
std::vector<std::string> read_game_text_file(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path files = detail::data_path(detail::files_directory);
  const std::string language = detail::text_language();
  std::vector<fs::path> candidates;
  if (!language.empty()) {
    candidates.push_back(files / platform::path_from_utf8(language) / name);
    const std::string base = language.substr(0, language.find_first_of("_@"));
    if (base != language) {
      candidates.push_back(files / platform::path_from_utf8(base) / name);
    }
  }
  for (const fs::path& candidate : candidates) {
    try {
      return detail::read_text_file(candidate);
    } catch (const std::exception&) {
      // Not translated, or not readable: the next one serves.
    }
  }
  return detail::read_text_file(files / name);
}

}  // namespace

void display_text(std::vector<std::string>& text) {
  text.insert(text.begin(), detail::translated(help_line.data()));
  text.emplace_back(detail::translated(end_of_text));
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
        // TRANSLATORS: said in the text reader after C copied the line %s.
        const char* const copied = detail::translated("Copied %s to the clipboard.");
        speak(put_on_clipboard(text[i]) ? fill_in(copied, {text[i]})
                                        : detail::translated(copy_failed));
      }
      if (key == Key::t) {
        // TRANSLATORS: said in the text reader after T copied the whole text.
        const char* const copied = detail::translated("Copied entire message to the clipboard.");
        speak(put_on_clipboard(join(text, 1, last, "")) ? copied : detail::translated(copy_failed));
      }
    }
    detail::discard_and_pause();
  }
}

void instructions() {
  std::vector<std::string> text;
  try {
    text = read_game_text_file(detail::instructions_file_name);
  } catch (const std::exception&) {
    text = {detail::translated(instructions_missing)};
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
    text = read_game_text_file(detail::credits_file_name);
    const std::string& maker = game_identity().maker;
    // TRANSLATORS: the first line of the credits; %1$s is the game's name,
    // %2$s its maker's.
    const char* const header = detail::translated("%1$s: brought to you by %2$s");
    text.insert(text.begin(), maker.empty() ? game_name() : fill_in(header, {game_name(), maker}));
  } catch (const std::exception&) {
    text = {detail::translated(credits_missing)};
  }
  display_text(text);
}

}  // namespace liborvellegames
