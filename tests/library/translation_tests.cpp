// SPDX-License-Identifier: GPL-3.0-or-later
// The texts' placeholders filled in whatever a catalogue holds, the
// catalogue's language as voices take it, the player's languages as
// Windows keeps them, and each language's text files line for line as the
// English ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <liborvellegames/liborvellegames.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include "../support/test_support.hpp"
#include "data_paths.hpp"
#include "text_files.hpp"
#include "translation.hpp"

namespace {

namespace lib = liborvellegames;
namespace fs = std::filesystem;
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

// ---- The translated text files ----

const fs::path shipped_files = fs::path(PIVOTRIX_SOURCE_DIR) / "files";

// The names every language leaves in English (po/GLOSSARY.md).
const std::vector<std::string_view> english_names = {
    "Pivotrix",          "Harrowmere", "Orvelle Games", "liborvellegames",
    "Speech Dispatcher", "eSpeak NG",  "brltty",        "SDL2",
    "libvorbis",         "SoX",        "GNU gettext",   "GoogleTest"};

// What a translation of a line keeps: whether it is blank or a heading (ending in a colon),
// and which of the names left in English it holds.
std::string shape_of(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
    line.pop_back();
  }
  std::string shape = line.empty() ? "blank" : line.ends_with(':') ? "heading" : "line";
  for (const std::string_view name : english_names) {
    if (line.find(name) != std::string::npos) {
      shape += std::string(" ") + std::string(name);
    }
  }
  return shape;
}

std::vector<std::string> lines_of(const fs::path& path) {
  return lib::detail::split_lines(test_support::read_file(path));
}

// Every language the game has texts or a catalogue for: the folders of files/ and the
// languages po/LINGUAS names.
std::vector<std::string> text_languages() {
  std::set<std::string> languages;
  std::istringstream linguas(
      test_support::read_file(fs::path(PIVOTRIX_SOURCE_DIR) / "po" / "LINGUAS"));
  for (std::string line; std::getline(linguas, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    for (std::string word; words >> word;) {
      languages.insert(word);
    }
  }
  for (const auto& entry : fs::directory_iterator(shipped_files)) {
    if (entry.is_directory()) {
      languages.insert(entry.path().filename().string());
    }
  }
  return {languages.begin(), languages.end()};
}

class TranslatedTexts : public testing::TestWithParam<std::string> {};

// A line added to or moved in the English text shows up in every language: the same number
// of lines, and line for line the same shape.
TEST_P(TranslatedTexts, KeepTheEnglishLines) {
  for (const std::string& name :
       {lib::detail::instructions_file_name, lib::detail::credits_file_name}) {
    SCOPED_TRACE(GetParam() + "/" + name);
    const std::vector<std::string> english = lines_of(shipped_files / name);
    const std::vector<std::string> translated = lines_of(shipped_files / GetParam() / name);
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(translated.size(), english.size());
    for (std::size_t i = 0; i < std::min(english.size(), translated.size()); ++i) {
      EXPECT_EQ(shape_of(translated[i]), shape_of(english[i]))
          << "line " << i + 1 << ": " << translated[i] << "English: " << english[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Translation, TranslatedTexts, testing::ValuesIn(text_languages()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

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
