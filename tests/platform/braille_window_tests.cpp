// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "../support/test_support.hpp"
#include "braille_window.hpp"

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;
using platform::Pan;

// What happens to the display, in turn.
struct Text {
  std::string text;
  int cursorCell;
};
struct Width {
  unsigned cells;
};
using Step = std::variant<Text, Pan, Width>;

struct WindowCase {
  std::string name;
  unsigned width;
  std::vector<Step> steps;
  std::string cells;  // what the display shows after the last step
  int cursorCell;     // among the cells shown; 0 for none
};

struct BrailleWindowTest : testing::TestWithParam<WindowCase> {};

TEST_P(BrailleWindowTest, ShowsTheCellsOfTheWindowWithTheCursorInView) {
  platform::BrailleWindow window;
  window.width = GetParam().width;
  for (const Step& step : GetParam().steps) {
    if (const auto* text = std::get_if<Text>(&step)) {
      window = platform::with_text(window, text->text, text->cursorCell);
    } else if (const auto* pan = std::get_if<Pan>(&step)) {
      window = platform::panned(window, *pan);
    } else {
      window = platform::resized(window, std::get<Width>(step).cells);
    }
  }
  const platform::Cells cells = platform::cells_of(window);
  EXPECT_EQ(cells.text, GetParam().cells);
  EXPECT_EQ(cells.cursorCell, GetParam().cursorCell);
}

const std::string row = "1 2 3 4 5 6 7 8 9";
const std::string help = "Press Space to read the whole text";

INSTANTIATE_TEST_SUITE_P(
    Lines, BrailleWindowTest,
    testing::Values(
        WindowCase{"AShortLineIsPaddedWithBlanks", 12, {Text{"4 7 2", 3}}, "4 7 2       ", 3},
        WindowCase{"ALongLineShowsItsStart", 10, {Text{help, 0}}, "Press Spac", 0},
        WindowCase{
            "PanningRightShowsTheNextWindow", 10, {Text{help, 0}, Pan::right}, "e to read ", 0},
        WindowCase{"TheLastWindowEndsInBlanks",
                   10,
                   {Text{help, 0}, Pan::right, Pan::right, Pan::right},
                   "text      ",
                   0},
        WindowCase{"PanningRightAtTheEndStays",
                   10,
                   {Text{help, 0}, Pan::right, Pan::right, Pan::right, Pan::right},
                   "text      ",
                   0},
        WindowCase{"PanningLeftGoesBack",
                   10,
                   {Text{help, 0}, Pan::right, Pan::right, Pan::left},
                   "e to read ",
                   0},
        WindowCase{"PanningLeftAtTheStartStays", 10, {Text{help, 0}, Pan::left}, "Press Spac", 0},
        WindowCase{"ALineThatFitsDoesNotPan",
                   40,
                   {Text{"start game", 0}, Pan::right},
                   std::string("start game") + std::string(30, ' '),
                   0},
        // The row of 17 cells on the small displays: the cursor is always shown.
        WindowCase{"CursorOnTheLastDigitOf12Cells", 12, {Text{row, 17}}, "7 8 9       ", 5},
        WindowCase{"CursorOnTheLastDigitOf14Cells", 14, {Text{row, 17}}, "8 9           ", 3},
        WindowCase{"CursorOnTheFirstWindow", 12, {Text{row, 17}, Text{row, 1}}, "1 2 3 4 5 6 ", 1},
        // Over the same text, the cursor moving within the window keeps it.
        WindowCase{"TheReadersWindowStaysWhileTheCursorShows",
                   12,
                   {Text{row, 1}, Pan::right, Text{row, 15}},
                   "7 8 9       ",
                   3},
        // Panned away from the cursor, the reader sees the rest; the next
        // move of the cursor brings it back.
        WindowCase{"PanningAwayFromTheCursor", 12, {Text{row, 1}, Pan::right}, "7 8 9       ", 0},
        WindowCase{"TheCursorMovingBringsTheWindowBack",
                   12,
                   {Text{row, 1}, Pan::right, Text{row, 3}},
                   "1 2 3 4 5 6 ",
                   3},
        WindowCase{"ANewTextBeginsAtItsStart",
                   10,
                   {Text{help, 0}, Pan::right, Text{"instructions", 0}},
                   "instructio",
                   0},
        WindowCase{"TheSameTextStaysWhereTheReaderPutIt",
                   10,
                   {Text{help, 0}, Pan::right, Text{help, 0}},
                   "e to read ",
                   0},
        // The display comes back with another size.
        WindowCase{
            "NarrowerKeepsTheCursorInView", 40, {Text{row, 17}, Width{12}}, "7 8 9       ", 5},
        WindowCase{"WiderShowsTheWholeRow",
                   12,
                   {Text{row, 17}, Width{40}},
                   row + std::string(23, ' '),
                   17},
        WindowCase{"NarrowerKeepsTheFirstCellShown",
                   20,
                   {Text{help, 0}, Pan::right, Width{10}},
                   "the whole ",
                   0},
        WindowCase{"NoDisplayShowsNothing", 40, {Text{row, 17}, Width{0}}, "", 0},
        WindowCase{
            "BackFromNoDisplay", 40, {Text{row, 17}, Width{0}, Width{14}}, "8 9           ", 3},
        // One cell a character, however many bytes it takes.
        WindowCase{"OneCellACharacter", 4, {Text{"d\u00e9j\u00e0 \u20ac!", 6}}, " \u20ac! ", 2}),
    test_support::case_name<WindowCase>);

}  // namespace
