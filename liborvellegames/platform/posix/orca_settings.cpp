// SPDX-License-Identifier: GPL-3.0-or-later
// Orca's settings file, read with a small JSON reader that takes only what
// JSON allows and bounds what a hostile file can cost (its size, its depth).
#include "orca_settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <liborvellegames/platform/account_home.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace liborvellegames::platform {
namespace {

// ---- JSON ---------------------------------------------------------------------

enum class JsonKind { null, boolean, number, text, list, object };

struct JsonValue {
  JsonKind kind = JsonKind::null;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;    // a list's, or an object's values
  std::vector<std::string> names;  // an object's names, beside its values
};

// Deeper than any settings file nests; a hostile one cannot exhaust the stack.
constexpr int deepest = 64;

struct JsonReader {
  std::string_view text;
  std::size_t at = 0;
  int depth = 0;
};

[[noreturn]] void malformed(const JsonReader& reader, const std::string& what) {
  throw std::runtime_error(what + " at byte " + std::to_string(reader.at));
}

void skip_space(JsonReader& reader) {
  while (reader.at < reader.text.size() &&
         (reader.text[reader.at] == ' ' || reader.text[reader.at] == '\t' ||
          reader.text[reader.at] == '\n' || reader.text[reader.at] == '\r')) {
    ++reader.at;
  }
}

bool take(JsonReader& reader, char wanted) {
  skip_space(reader);
  if (reader.at < reader.text.size() && reader.text[reader.at] == wanted) {
    ++reader.at;
    return true;
  }
  return false;
}

void append_utf8(std::string& text, unsigned code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

unsigned hex_quad(JsonReader& reader) {
  unsigned code = 0;
  const std::string_view digits = reader.text.substr(reader.at, 4);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
  if (digits.size() != 4 || error != std::errc() || end != digits.data() + 4) {
    malformed(reader, "a bad \\u escape");
  }
  reader.at += 4;
  return code;
}

std::string read_text(JsonReader& reader) {
  std::string text;
  for (;;) {
    if (reader.at >= reader.text.size()) {
      malformed(reader, "an unended string");
    }
    const char c = reader.text[reader.at++];
    if (c == '"') {
      return text;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      malformed(reader, "a control character in a string");
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    if (reader.at >= reader.text.size()) {
      malformed(reader, "an unended string");
    }
    const char escaped = reader.text[reader.at++];
    constexpr std::string_view from = "\"\\/bfnrt";
    constexpr std::string_view to = "\"\\/\b\f\n\r\t";
    if (const auto simple = from.find(escaped); simple != std::string_view::npos) {
      text += to[simple];
    } else if (escaped == 'u') {
      unsigned code = hex_quad(reader);
      // A pair of surrogates is one character; a lone one is none.
      if (code >= 0xD800 && code <= 0xDBFF && reader.text.substr(reader.at, 2) == "\\u") {
        reader.at += 2;
        const unsigned low = hex_quad(reader);
        code = low >= 0xDC00 && low <= 0xDFFF ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)
                                              : 0xFFFD;
      } else if (code >= 0xD800 && code <= 0xDFFF) {
        code = 0xFFFD;
      }
      append_utf8(text, code);
    } else {
      malformed(reader, "a bad escape");
    }
  }
}

double read_number(JsonReader& reader) {
  // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  const std::size_t start = reader.at;
  const auto digits = [&reader] {
    const std::size_t first = reader.at;
    while (reader.at < reader.text.size() && reader.text[reader.at] >= '0' &&
           reader.text[reader.at] <= '9') {
      ++reader.at;
    }
    if (reader.at == first) {
      malformed(reader, "a bad number");
    }
    return reader.at - first;
  };
  const auto nextIs = [&reader](std::string_view any) {
    return reader.at < reader.text.size() && any.find(reader.text[reader.at]) != std::string::npos;
  };
  if (nextIs("-")) {
    ++reader.at;
  }
  if (nextIs("0")) {
    ++reader.at;
  } else {
    digits();
  }
  if (nextIs(".")) {
    ++reader.at;
    digits();
  }
  if (nextIs("eE")) {
    ++reader.at;
    if (nextIs("+-")) {
      ++reader.at;
    }
    digits();
  }
  double number = 0.0;
  const char* first = reader.text.data() + start;
  const char* last = reader.text.data() + reader.at;
  const auto [end, error] = std::from_chars(first, last, number);
  if (end != last || error != std::errc()) {
    malformed(reader, "a number out of range");
  }
  return number;
}

JsonValue read_value(JsonReader& reader);

JsonValue read_nested(JsonReader& reader, bool object) {
  if (++reader.depth > deepest) {
    malformed(reader, "nesting deeper than " + std::to_string(deepest));
  }
  JsonValue value;
  value.kind = object ? JsonKind::object : JsonKind::list;
  const char end = object ? '}' : ']';
  if (!take(reader, end)) {
    do {
      if (object) {
        if (!take(reader, '"')) {
          malformed(reader, "a member without a name");
        }
        value.names.push_back(read_text(reader));
        if (!take(reader, ':')) {
          malformed(reader, "a member without a colon");
        }
      }
      value.items.push_back(read_value(reader));
    } while (take(reader, ','));
    if (!take(reader, end)) {
      malformed(reader, object ? "an unended object" : "an unended list");
    }
  }
  --reader.depth;
  return value;
}

JsonValue scalar(JsonKind kind, double number, std::string text = {}) {
  JsonValue value;
  value.kind = kind;
  value.number = number;
  value.text = std::move(text);
  return value;
}

JsonValue read_value(JsonReader& reader) {
  skip_space(reader);
  if (reader.at == reader.text.size()) {
    malformed(reader, "the end comes too soon");
  }
  const std::string_view rest = reader.text.substr(reader.at);
  for (const auto& [word, kind, truth] :
       {std::tuple{"null", JsonKind::null, 0.0}, std::tuple{"true", JsonKind::boolean, 1.0},
        std::tuple{"false", JsonKind::boolean, 0.0}}) {
    if (rest.starts_with(word)) {
      reader.at += std::string_view(word).size();
      return scalar(kind, truth);
    }
  }
  if (take(reader, '"')) {
    return scalar(JsonKind::text, 0.0, read_text(reader));
  }
  if (take(reader, '{')) {
    return read_nested(reader, true);
  }
  if (take(reader, '[')) {
    return read_nested(reader, false);
  }
  return scalar(JsonKind::number, read_number(reader));
}

JsonValue parse_json(std::string_view text) {
  JsonReader reader;
  reader.text = text;
  JsonValue value = read_value(reader);
  skip_space(reader);
  if (reader.at != text.size()) {
    malformed(reader, "more after the end");
  }
  return value;
}

// The member `name` of `object`, when it is an object that has one; the last
// of several, as Python's reader takes it.
const JsonValue* member(const JsonValue* object, std::string_view name) {
  if (object == nullptr || object->kind != JsonKind::object) {
    return nullptr;
  }
  for (std::size_t i = object->names.size(); i-- > 0;) {
    if (object->names[i] == name) {
      return &object->items[i];
    }
  }
  return nullptr;
}

// ---- Orca's voice -------------------------------------------------------------

// How Orca sends a setting to Speech Dispatcher: `scale * value + offset`,
// within the daemon's scale; and Orca's own value for one the file leaves out.
struct OrcaScale {
  const char* name;
  double scale;
  double offset;
  double unset;
};

constexpr OrcaScale orca_rate{"rate", 2, -98, 50};
constexpr OrcaScale orca_pitch{"average-pitch", 20, -90, 5};
constexpr OrcaScale orca_gain{"gain", 15, -35, 10};

int on_dispatcher_scale(const JsonValue* voice, const OrcaScale& setting) {
  const JsonValue* value = voice != nullptr ? member(voice, setting.name) : nullptr;
  double orcaValue = setting.unset;
  if (value != nullptr && value->kind != JsonKind::null) {
    if (value->kind != JsonKind::number) {
      throw std::runtime_error(std::string("the ") + setting.name + " is not a number");
    }
    orcaValue = value->number;
  }
  return static_cast<int>(
      std::lround(std::clamp(setting.scale * orcaValue + setting.offset, -100.0, 100.0)));
}

std::string text_setting(const JsonValue* setting, const char* name) {
  if (setting == nullptr || setting->kind == JsonKind::null) {
    return {};
  }
  if (setting->kind != JsonKind::text) {
    throw std::runtime_error(std::string(name) + " is not a string");
  }
  return setting->text;
}

// A language or region as a tag carries it: letters, digits and hyphens.
bool tag_like(std::string_view text) {
  return !text.empty() && text.size() <= 16 && std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The voice family's language, with its dialect where it names one.
std::string family_language(const JsonValue* family) {
  if (family == nullptr || family->kind == JsonKind::null) {
    return {};
  }
  if (family->kind != JsonKind::object) {
    throw std::runtime_error("the voice family is not an object");
  }
  std::string language = text_setting(member(family, "lang"), "the family's lang");
  const std::string dialect = text_setting(member(family, "dialect"), "the family's dialect");
  if (language.empty()) {
    return {};
  }
  if (!dialect.empty() && language.find('-') == std::string::npos) {
    language += "-" + dialect;
  }
  if (!tag_like(language)) {
    throw std::runtime_error("the family's lang is no language tag");
  }
  return language;
}

}  // namespace

std::optional<PlayerVoice> orca_voice(std::string_view settings, std::string& whyNot) {
  try {
    const JsonValue root = parse_json(settings);
    if (root.kind != JsonKind::object) {
      throw std::runtime_error("it is not a JSON object");
    }
    const JsonValue* general = member(&root, "general");
    // The active profile is named by its pair [label, key]; "default" else.
    std::string profileKey = "default";
    if (const JsonValue* active = member(general, "activeProfile");
        active != nullptr && active->kind == JsonKind::list && active->items.size() >= 2 &&
        active->items[1].kind == JsonKind::text) {
      profileKey = active->items[1].text;
    }
    const JsonValue* voice =
        member(member(member(member(&root, "profiles"), profileKey), "voices"), "default");
    if (voice == nullptr) {
      voice = member(member(general, "voices"), "default");
    }
    if (voice != nullptr && voice->kind == JsonKind::null) {
      voice = nullptr;
    }
    if (voice != nullptr && voice->kind != JsonKind::object) {
      throw std::runtime_error("the default voice is not an object");
    }
    // What the file leaves out, Orca speaks with its own defaults.
    return PlayerVoice{
        .rate = on_dispatcher_scale(voice, orca_rate),
        .pitch = on_dispatcher_scale(voice, orca_pitch),
        .volume = on_dispatcher_scale(voice, orca_gain),
        .language = voice != nullptr ? family_language(member(voice, "family")) : "",
    };
  } catch (const std::runtime_error& error) {
    whyNot = error.what();
    return std::nullopt;
  }
}

std::optional<PlayerVoice> read_player_voice(std::string& whyNot) {
  // Where Orca keeps them: the XDG data home, which must be absolute.
  std::string dataHome;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    dataHome = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    dataHome = std::string(home) + "/.local/share";
  } else if (const auto fromAccount = account_home();
             fromAccount && fromAccount->starts_with('/')) {
    dataHome = *fromAccount + "/.local/share";
  } else {
    return std::nullopt;
  }
  const std::string path = dataHome + "/orca/user-settings.conf";
  // Far more than Orca writes, with every key binding and pronunciation.
  constexpr std::size_t largest = 4 << 20;
  std::string text;
  try {
    text = read_regular_file(path, largest, "Orca's settings");
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::no_such_file_or_directory) {
      whyNot = error.what();
    }
    return std::nullopt;
  } catch (const std::runtime_error& error) {
    whyNot = error.what();
    return std::nullopt;
  }
  auto voice = orca_voice(text, whyNot);
  if (!voice) {
    whyNot = path + ": " + whyNot;
  }
  return voice;
}

}  // namespace liborvellegames::platform
