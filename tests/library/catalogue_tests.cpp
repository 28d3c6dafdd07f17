// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogues the library reads itself where gettext passes the player's
// languages over: their texts, contexts and plural forms, and files that
// hold no whole catalogue.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../support/test_support.hpp"
#include "catalogue.hpp"

namespace {

namespace lib = liborvellegames;
using test_support::PrintTo;

// A catalogue file as msgfmt lays it out: the magic number, the count and the
// tables of originals and translations (length, offset), then the texts.
std::string catalogue_file(const std::vector<std::pair<std::string, std::string>>& entries,
                           bool swapped) {
  std::string file;
  auto word = [&file, swapped](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      const int shift = swapped ? 24 - 8 * i : 8 * i;
      file += static_cast<char>((value >> shift) & 0xffU);
    }
  };
  const auto count = static_cast<std::uint32_t>(entries.size());
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * count;
  std::uint32_t text = translations + 8 * count;
  for (std::uint32_t value : {0x950412deU, 0U, count, originals, translations, 0U, 0U}) {
    word(value);
  }
  std::string texts;
  for (bool original : {true, false}) {
    for (const auto& entry : entries) {
      const std::string& piece = original ? entry.first : entry.second;
      word(static_cast<std::uint32_t>(piece.size()));
      word(text);
      texts += piece + '\0';
      text += static_cast<std::uint32_t>(piece.size()) + 1;
    }
  }
  return file + texts;
}

const std::vector<std::pair<std::string, std::string>> german = {
    {"", "Language: de\nPlural-Forms: nplurals=2; plural=(n != 1);\n"},
    {"start game", "Spiel starten"},
    {std::string("decimal separator\004."), ","},
    {std::string("%d try\0%d tries", 15), std::string("%d Versuch\0%d Versuche", 22)},
    {"left empty", ""},
};

TEST(Catalogue, ReadsTextsContextsAndPluralFormsInEitherByteOrder) {
  for (bool swapped : {false, true}) {
    const auto catalogue = lib::detail::parse_catalogue(catalogue_file(german, swapped));
    ASSERT_TRUE(catalogue) << swapped;
    EXPECT_EQ(lib::detail::find_text(*catalogue, "start game"), "Spiel starten");
    EXPECT_EQ(lib::detail::find_text(*catalogue, "decimal separator\004."), ",");
    EXPECT_EQ(lib::detail::find_text(*catalogue, "%d try"),
              std::string_view("%d Versuch\0%d Versuche", 22));
    EXPECT_EQ(lib::detail::find_text(*catalogue, "left empty"), std::nullopt);
    EXPECT_EQ(lib::detail::find_text(*catalogue, "not there"), std::nullopt);
    EXPECT_EQ(lib::detail::plural_form(*catalogue, 1), 0U);
    EXPECT_EQ(lib::detail::plural_form(*catalogue, 7), 1U);
  }
}

TEST(Catalogue, AFileCutShortOrOfAnotherKindIsNoCatalogue) {
  const std::string whole = catalogue_file(german, false);
  // Each cut short of the last text's end (a file written halfway).
  for (std::size_t size = 0; size + 1 < whole.size(); ++size) {
    EXPECT_FALSE(lib::detail::parse_catalogue(whole.substr(0, size))) << size;
  }
  EXPECT_FALSE(lib::detail::parse_catalogue("Language: de\nnot a catalogue at all\n"));
}

struct PluralCase {
  const char* name;
  const char* header;
  std::vector<std::pair<unsigned long, std::size_t>> forms;  // count, form
};

class PluralRule : public testing::TestWithParam<PluralCase> {};

TEST_P(PluralRule, PicksTheFormTheLanguageUsesForEachCount) {
  const auto catalogue = lib::detail::parse_catalogue(
      catalogue_file({{"", std::string("Plural-Forms: ") + GetParam().header + "\n"}}, false));
  ASSERT_TRUE(catalogue);
  for (const auto& [count, form] : GetParam().forms) {
    EXPECT_EQ(lib::detail::plural_form(*catalogue, count), form) << count;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PluralRule,
    testing::ValuesIn(std::vector<PluralCase>{
        {"russian",
         "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
         "(n%100<10 || n%100>=20) ? 1 : 2);",
         {{1, 0}, {21, 0}, {11, 2}, {2, 1}, {24, 1}, {12, 2}, {5, 2}, {0, 2}}},
        {"polish",
         "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",
         {{1, 0}, {2, 1}, {22, 1}, {12, 2}, {5, 2}, {21, 2}}},
        {"french", "nplurals=2; plural=(n > 1);", {{0, 0}, {1, 0}, {2, 1}}},
        {"one_form", "nplurals=1; plural=0;", {{1, 0}, {5, 0}}},
        // A rule that cannot be read, or that divides by zero, leaves the English rule;
        // a form beyond the catalogue's count is its first.
        {"unreadable_rule", "nplurals=2; plural=n +;", {{1, 0}, {3, 1}}},
        {"division_by_zero", "nplurals=2; plural=(n / (n - 1)) != 1;", {{1, 0}, {3, 1}}},
        {"form_beyond_the_count", "nplurals=2; plural=n;", {{1, 1}, {5, 0}}},
    }),
    test_support::case_name<PluralCase>);

}  // namespace
