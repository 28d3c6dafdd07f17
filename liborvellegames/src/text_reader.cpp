// The text reader: the player walks through a list of lines by ear, hears it
// whole or copies from it. Instructions and credits are shown in it.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <liborvellegames/platform/desktop.hpp>
#include <liborvellegames/platform/events.hpp>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "internal.hpp"

namespace liborvellegames {
namespace {

namespace fs = std::filesystem;
using platform::Key;

constexpr std::string_view endOfText = "End of text.";
constexpr std::string_view copyFailed = "Failed to copy the text to the clipboard.";
constexpr std::string_view instructionsMissing = "Instructions file is missing.";
constexpr std::string_view creditsMissing = "Credits file is missing.";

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
    return platform::set_clipboard_text(copied);
  } catch (const std::exception&) {
    return false;
  }
}

// The codeset of the environment's locale, read without switching the
// program's own. The plain C locale stands for UTF-8, as in current runtimes;
// so does a locale the environment names but the system lacks, since programs
// then run in the C locale.
std::string default_encoding() {
  const locale_t environment = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (environment == nullptr) {
    return "UTF-8";
  }
  const std::string codeset = nl_langinfo_l(CODESET, environment);
  freelocale(environment);
  return codeset == "ANSI_X3.4-1968" ? "UTF-8" : codeset;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path.string() + ": " +
                             std::generic_category().message(errno));
  }
  // A read error (the path names a directory, say) surfaces as an exception.
  try {
    return {std::istreambuf_iterator<char>(file), {}};
  } catch (const std::ios_base::failure& error) {
    throw std::runtime_error("cannot read " + path.string() + ": " + error.what());
  }
}

// `bytes` (iconv takes its input as writable) converted from `encoding` to
// UTF-8; `source` names them in errors.
std::string to_utf8(std::string bytes, const std::string& encoding, const std::string& source) {
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("cannot decode " + source + " from " + encoding + ": " +
                             std::generic_category().message(errno));
  }
  const std::unique_ptr<std::remove_pointer_t<iconv_t>, decltype(&iconv_close)> closer(
      converter, &iconv_close);
  char* in = bytes.data();
  std::size_t inLeft = bytes.size();
  std::string text(bytes.size(), '\0');
  std::size_t used = 0;
  while (inLeft > 0) {
    char* out = text.data() + used;
    std::size_t outLeft = text.size() - used;
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    used = text.size() - outLeft;
    if (result == static_cast<std::size_t>(-1)) {
      if (errno != E2BIG) {
        throw std::runtime_error(source + " is not " + encoding + " text: byte " +
                                 std::to_string(in - bytes.data()) + " cannot be decoded");
      }
      text.resize(2 * text.size());
    }
  }
  text.resize(used);
  return text;
}

}  // namespace

namespace detail {

void discard_and_pause() {
  // Keys pressed while the screen was busy are dropped, not acted on.
  platform::discard_events();
  platform::sleep_seconds(0.001);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.push_back(std::string(text.substr(start, end - start)) + '\n');
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

std::vector<std::string> read_text_file(const fs::path& path) {
  return split_lines(to_utf8(read_bytes(path), default_encoding(), path.string()));
}

}  // namespace detail

void display_text(std::vector<std::string>& text) {
  text.insert(text.begin(), std::string(help_line));
  text.emplace_back(endOfText);
  const std::size_t last = text.size() - 1;
  std::size_t i = 0;
  speak(text[i]);
  for (;;) {
    const platform::Event event = platform::wait_event();
    if (event.key_press) {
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
      if (key == Key::c) {
        speak(put_on_clipboard(text[i]) ? "Copied " + text[i] + " to the clipboard."
                                        : std::string(copyFailed));
      }
      if (key == Key::t) {
        speak(put_on_clipboard(join(text, 1, last, "")) ? "Copied entire message to the clipboard."
                                                        : copyFailed);
      }
    }
    detail::discard_and_pause();
  }
}

void instructions() {
  std::vector<std::string> text;
  try {
    text = detail::read_text_file("files/instructions.txt");
  } catch (const std::exception&) {
    text = {std::string(instructionsMissing)};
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
    text = detail::read_text_file("files/credits.txt");
    text.insert(text.begin(), game_name() + ": brought to you by Harrowmere");
  } catch (const std::exception&) {
    text = {std::string(creditsMissing)};
  }
  display_text(text);
}

}  // namespace liborvellegames
