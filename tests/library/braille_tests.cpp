// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "braille.hpp"
#include "speech.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
using Shown = test_support::BrailleRecord::Shown;
using namespace std::string_literals;

// The display record pairs each text with a cursor cell, where 0 stands for no cursor. The last
// text goes through speak_and_wait, so the waiting call has to reach the display as well.
TEST(BrailleTest, EverySpokenTextIsShownWithoutACursorAndTheLastWordsToo) {
  const test_support::Fakes fakes;

  lib::speak("start game");
  lib::speak("instructions", false);
  lib::speak_and_wait("bye", 10.0);

  EXPECT_EQ(fakes.braille->shown,
            (std::vector<Shown>{{"start game", 0}, {"instructions", 0}, {"bye", 0}}));
  // The spoken texts are what they were.
  EXPECT_EQ(fakes.speech->said, (std::vector<std::string>{"start game", "instructions", "bye"}));
}

struct ShownCase {
  const char* name;
  std::string text;
  // Offset into text counted from 0, or nullopt for none. The shown cell counts from 1, which
  // leaves 0 free for no cursor: offset 4 in "4 7 2" is cell 5.
  std::optional<std::size_t> cursor;
  Shown shown;
};

class ShowBrailleTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShowBrailleTest, ShowsTheTextOnOneLineWithTheCursorOnItsCell) {
  const test_support::Fakes fakes;

  lib::show_braille(GetParam().text, GetParam().cursor);

  EXPECT_EQ(fakes.braille->shown, std::vector<Shown>{GetParam().shown});
  EXPECT_TRUE(fakes.speech->said.empty());
}

// Each control character turns into one blank, so "\r\n" gives two and the cells keep their
// places. The byte FF becomes the three bytes of U+FFFD. The s suffix keeps the NUL inside the
// string, where a plain literal would be cut off at it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShowBrailleTest,
    ::testing::Values(ShownCase{"RowWithCursorOnTheFirstDigit", "4 7 2", 0, {"4 7 2", 1}},
                      ShownCase{"RowWithCursorOnTheLastDigit", "4 7 2", 4, {"4 7 2", 5}},
                      ShownCase{"NoCursor", "4 7 2", std::nullopt, {"4 7 2", 0}},
                      // A line read from a file ends with its line end.
                      ShownCase{"LineEndsAndTabsAreBlanks",
                                "one\r\ntwo\tthree\n",
                                std::nullopt,
                                {"one  two three ", 0}},
                      ShownCase{"ControlsAndBrokenBytesAsForTheVoice",
                                "a\x01z\xFF"s + "sec\0ond"s,
                                std::nullopt,
                                {"a z\xEF\xBF\xBDsec ond", 0}},
                      ShownCase{"Accents", "caf\xC3\xA9", 3, {"caf\xC3\xA9", 4}}),
    test_support::case_name<ShownCase>);

TEST(BrailleTest, WithoutADisplayNothingIsShownAndSpeechGoesOn) {
  const test_support::Fakes fakes;
  // Replaces the display service until the end of the test; the record in fakes stays readable and
  // must stay empty.
  const detail::ScopedServices noDisplay(
      test_support::services_with([](auto& services) { services.braille = {}; }));
  // Opening has to cope with the empty service before any text is sent.
  detail::open_braille();

  lib::speak("start game");
  lib::show_braille("4 7 2", 0);

  EXPECT_TRUE(fakes.braille->shown.empty());
  EXPECT_EQ(fakes.speech->said, std::vector<std::string>{"start game"});
}

TEST(BrailleTest, ClosingGivesTheDisplayBackAndShowsNothingMore) {
  const test_support::Fakes fakes;

  // Closing comes before the only spoken text, so anything in the record would have been shown
  // after the close.
  detail::close_braille();
  lib::speak("after shutdown");

  EXPECT_TRUE(fakes.braille->closed);
  EXPECT_TRUE(fakes.braille->shown.empty());
}

}  // namespace
