// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace liborvellegames::detail {
namespace {

constexpr std::uint32_t mo_magic = 0x950412deU;
constexpr std::uint32_t mo_magic_swapped = 0xde120495U;

struct Reader {
  std::string_view bytes;
  bool swapped = false;

  std::optional<std::uint32_t> word(std::size_t at) const {
    if (at > bytes.size() || bytes.size() - at < 4) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return swapped ? __builtin_bswap32(value) : value;
  }

  // The table entry `index` of the table at `table`: a string's length and
  // offset, its bytes within the file.
  std::optional<std::string_view> string(std::uint32_t table, std::uint32_t index) const {
    const std::size_t entry = std::size_t{table} + std::size_t{index} * 8;
    const auto length = word(entry);
    const auto offset = word(entry + 4);
    if (!length || !offset || *offset > bytes.size() || bytes.size() - *offset < *length) {
      return std::nullopt;
    }
    return bytes.substr(*offset, *length);
  }
};

// A header field's value ("Plural-Forms: nplurals=2; plural=n != 1;").
std::string header_field(const std::string& header, std::string_view name) {
  // Appended rather than concatenated: GCC 12's -Wrestrict mistakes "\n" + header for
  // an overlapping copy.
  std::string wanted = "\n";
  wanted.append(name).append(":");
  std::string text = "\n";
  text += header;
  const std::size_t at = text.find(wanted);
  if (at == std::string::npos) {
    return {};
  }
  const std::size_t begin = at + wanted.size();
  return text.substr(begin, text.find('\n', begin) - begin);
}

// C arithmetic on n as plural rules write it: ?:, ||, &&, comparisons, + - *
// / %, ! and parentheses. Throws std::runtime_error on anything else.
struct Parser {
  std::string_view text;
  std::size_t at = 0;
  unsigned long n = 0;

  void skip() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) {
      ++at;
    }
  }
  bool take(std::string_view token) {
    skip();
    if (text.substr(at, token.size()) != token) {
      return false;
    }
    // "<" is not "<=", "!" is not "!=".
    if (token.size() == 1 && at + 1 < text.size() && text[at + 1] == '=' &&
        (token == "<" || token == ">" || token == "!")) {
      return false;
    }
    at += token.size();
    return true;
  }
  unsigned long ternary() {
    const unsigned long condition = either();
    if (!take("?")) {
      return condition;
    }
    const unsigned long yes = ternary();
    if (!take(":")) {
      throw std::runtime_error("no ':'");
    }
    const unsigned long no = ternary();
    return condition != 0 ? yes : no;
  }
  unsigned long either() {
    unsigned long value = both();
    while (take("||")) {
      const unsigned long other = both();
      value = (value != 0 || other != 0) ? 1 : 0;
    }
    return value;
  }
  unsigned long both() {
    unsigned long value = equality();
    while (take("&&")) {
      const unsigned long other = equality();
      value = (value != 0 && other != 0) ? 1 : 0;
    }
    return value;
  }
  unsigned long equality() {
    unsigned long value = relation();
    while (true) {
      if (take("==")) {
        value = value == relation() ? 1 : 0;
      } else if (take("!=")) {
        value = value != relation() ? 1 : 0;
      } else {
        return value;
      }
    }
  }
  unsigned long relation() {
    unsigned long value = sum();
    while (true) {
      if (take("<=")) {
        value = value <= sum() ? 1 : 0;
      } else if (take(">=")) {
        value = value >= sum() ? 1 : 0;
      } else if (take("<")) {
        value = value < sum() ? 1 : 0;
      } else if (take(">")) {
        value = value > sum() ? 1 : 0;
      } else {
        return value;
      }
    }
  }
  unsigned long sum() {
    unsigned long value = product();
    while (true) {
      if (take("+")) {
        value += product();
      } else if (take("-")) {
        value -= product();
      } else {
        return value;
      }
    }
  }
  unsigned long product() {
    unsigned long value = negation();
    while (true) {
      if (take("*")) {
        value *= negation();
      } else if (take("/")) {
        value /= divisor();
      } else if (take("%")) {
        value %= divisor();
      } else {
        return value;
      }
    }
  }
  unsigned long divisor() {
    const unsigned long value = negation();
    if (value == 0) {
      throw std::runtime_error("division by zero");
    }
    return value;
  }
  unsigned long negation() { return take("!") ? (negation() == 0 ? 1 : 0) : primary(); }
  unsigned long primary() {
    skip();
    if (take("(")) {
      const unsigned long value = ternary();
      if (!take(")")) {
        throw std::runtime_error("no ')'");
      }
      return value;
    }
    if (take("n")) {
      return n;
    }
    if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      unsigned long value = 0;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<unsigned long>(text[at++] - '0');
      }
      return value;
    }
    throw std::runtime_error("unexpected text");
  }
};

unsigned long evaluate(std::string_view rule, unsigned long n) {
  Parser parser{.text = rule, .at = 0, .n = n};
  const unsigned long value = parser.ternary();
  parser.skip();
  if (parser.at != rule.size()) {
    throw std::runtime_error("text after the rule");
  }
  return value;
}

// The plural rule and the number of forms from the header's Plural-Forms.
void read_plural_forms(Catalogue& catalogue) {
  const auto header = catalogue.texts.find("");
  if (header == catalogue.texts.end()) {
    return;
  }
  const std::string field = header_field(header->second, "Plural-Forms");
  const std::size_t forms = field.find("nplurals=");
  const std::size_t rule = field.find("plural=", forms == std::string::npos ? 0 : forms + 9);
  if (forms == std::string::npos || rule == std::string::npos) {
    return;
  }
  const unsigned long count = std::strtoul(field.c_str() + forms + 9, nullptr, 10);
  std::string expression = field.substr(rule + 7);
  expression = expression.substr(0, expression.find(';'));
  try {
    evaluate(expression, 1);
  } catch (const std::runtime_error&) {
    return;
  }
  if (count > 0) {
    catalogue.pluralForms = count;
    catalogue.pluralRule = expression;
  }
}

}  // namespace

std::optional<Catalogue> parse_catalogue(std::string_view bytes) {
  Reader reader{.bytes = bytes};
  const auto magic = reader.word(0);
  if (!magic || (*magic != mo_magic && *magic != mo_magic_swapped)) {
    return std::nullopt;
  }
  reader.swapped = *magic == mo_magic_swapped;
  const auto count = reader.word(8);
  const auto originals = reader.word(12);
  const auto translations = reader.word(16);
  if (!count || !originals || !translations) {
    return std::nullopt;
  }
  Catalogue catalogue;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto original = reader.string(*originals, i);
    const auto translation = reader.string(*translations, i);
    if (!original || !translation) {
      return std::nullopt;
    }
    // A plural entry is looked up by its singular, the text before the NUL.
    const std::string_view key = original->substr(0, original->find('\0'));
    catalogue.texts.emplace(std::string(key), std::string(*translation));
  }
  read_plural_forms(catalogue);
  return catalogue;
}

std::optional<std::string_view> find_text(const Catalogue& catalogue, const std::string& text) {
  const auto found = catalogue.texts.find(text);
  if (found == catalogue.texts.end() || found->second.empty()) {
    return std::nullopt;
  }
  return std::string_view(found->second);
}

std::size_t plural_form(const Catalogue& catalogue, unsigned long count) {
  unsigned long form = count != 1 ? 1 : 0;
  try {
    form = evaluate(catalogue.pluralRule, count);
  } catch (const std::runtime_error&) {
    // A rule that divides by zero for this count: the English rule stands.
  }
  return form < catalogue.pluralForms ? form : 0;
}

}  // namespace liborvellegames::detail
