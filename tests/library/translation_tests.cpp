// SPDX-License-Identifier: GPL-3.0-or-later
// The texts' placeholders filled in whatever a catalogue holds, the
// catalogue's language as voices take it, and the player's languages as
// Windows keeps them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <liborvellegames/liborvellegames.hpp>
#include <regex>

#include "../support/test_support.hpp"
#include "translation.hpp"

namespace {

namespace lib = liborvellegames;
using test_support::PrintTo;

struct FillCase {
  const char* name;
  const char* pattern;
  std::vector<std::string> values;
  const char* filled;
};

class FillIn : public testing::TestWithParam<FillCase> {};

TEST_P(FillIn, PutsTheValuesInAndNeverReadsPastThem) {
  EXPECT_EQ(lib::fill_in(GetParam().pattern, GetParam().values), GetParam().filled);
}

INSTANTIATE_TEST_SUITE_P(
    Translation, FillIn,
    testing::ValuesIn(std::vector<FillCase>{
        {"in_order",
         "Your time was %d minutes and %s seconds.",
         {"2", "5.0"},
         "Your time was 2 minutes and 5.0 seconds."},
        {"by_position", "%2$s, %1$s", {"first", "second"}, "second, first"},
        {"percent_sign", "100%% %s", {"done"}, "100% done"},
        // A catalogue may hold anything: too many placeholders, or ones that are none.
        {"more_placeholders_than_values", "%s %s %d", {"one"}, "one  "},
        {"position_beyond_the_values", "%9$s!", {"one"}, "!"},
        {"not_a_placeholder", "%x %", {}, "%x %"},
        {"value_with_a_placeholder", "%s", {"%s"}, "%s"},
    }),
    test_support::case_name<FillCase>);

TEST(Translation, LanguageTagsAreTheFormVoicesTake) {
  EXPECT_EQ(lib::detail::speech_language_tag("de"), "de");
  EXPECT_EQ(lib::detail::speech_language_tag("pt_BR"), "pt-BR");
  EXPECT_EQ(lib::detail::speech_language_tag("sr@latin"), "sr");
  EXPECT_EQ(lib::detail::speech_language_tag(""), "");
}

TEST(Translation, EnglishWithoutACatalogue) {
  EXPECT_EQ(lib::game_text_plural("%d try", "%d tries", 1), "%d try");
  EXPECT_EQ(lib::game_text_plural("%d try", "%d tries", 0), "%d tries");
  EXPECT_EQ(lib::decimal_separator(), ".");
}

#ifdef _WIN32
TEST(Translation, WindowsHandsTheUsersInterfaceLanguagesToGettext) {
  lib::detail::start_translations();
  const char* languages = std::getenv("LANGUAGE");
  ASSERT_NE(languages, nullptr);
  EXPECT_TRUE(std::regex_match(languages, std::regex("[a-z]{2,3}(_[A-Za-z0-9]+)*"
                                                     "(:[a-z]{2,3}(_[A-Za-z0-9]+)*)*")))
      << languages;
}
#endif

}  // namespace
