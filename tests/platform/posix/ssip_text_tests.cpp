// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <vector>

#include "../../support/test_support.hpp"
#include "speech_dispatcher_client.hpp"

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;

// ---- What a SPEAK's data look like -----------------------------------------------

struct DataCase {
  const char* name;
  std::string text;
  // What follows SPEAK on the wire, including the closing line with a single dot.
  std::string data;
};

class SsipDataTest : public ::testing::TestWithParam<DataCase> {};

// For "a\r\n.\r\nb" the dot after the first CR LF is doubled, giving "a\r\n..\r\nb", and
// "\r\n.\r\n" is added. Undoubled, that dot would end the message after "a" and leave "b" to be
// read as a command.
TEST_P(SsipDataTest, DoublesEveryDotThatWouldStartALineAndEndsTheData) {
  EXPECT_EQ(platform::ssip_data(GetParam().text), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SsipDataTest,
    ::testing::Values(DataCase{"Plain", "start game", "start game\r\n.\r\n"},
                      DataCase{"Empty", "", "\r\n.\r\n"},
                      DataCase{"LeadingDot", ".hidden", "..hidden\r\n.\r\n"},
                      DataCase{"LoneDot", ".", "..\r\n.\r\n"},
                      DataCase{"DotsAfterCrLf", "one\r\n.two\r\n.", "one\r\n..two\r\n..\r\n.\r\n"},
                      DataCase{"EndOfDataInside", "a\r\n.\r\nb", "a\r\n..\r\nb\r\n.\r\n"},
                      // The daemon ends lines at CR LF only.
                      DataCase{"DotAfterLineFeed", "one\n.two\n", "one\n.two\n\r\n.\r\n"},
                      DataCase{"DotAfterCarriageReturn", "one\r.two", "one\r.two\r\n.\r\n"},
                      DataCase{"EndsWithCarriageReturn", "one\r", "one\r\r\n.\r\n"}),
    test_support::case_name<DataCase>);

// ---- How a long text is cut ----------------------------------------------------------

struct PiecesCase {
  const char* name;
  std::string text;
  // Joined together the pieces give back the text: the break a cut is made at stays at the end of
  // its piece. An empty text gives one empty piece, not none.
  std::vector<std::string> pieces;
};

class SpeechPiecesTest : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(SpeechPiecesTest, CutsAtTheLastLineBreakElseSpaceElseCharacterInReach) {
  // The limit is 8 bytes. Of "ab cd\nef gh ijk" the first 8 are "ab cd\nef", where the line break
  // wins although it is not the last possible cut. The next 8 are "ef gh ij", cut after the last
  // space.
  const auto pieces = platform::speech_pieces(GetParam().text, 8);
  EXPECT_EQ(pieces, GetParam().pieces);
}

// In the Utf8 case the eighth byte is the first half of a character, so the piece ends after
// seven.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpeechPiecesTest,
    ::testing::Values(PiecesCase{"Short", "one two", {"one two"}}, PiecesCase{"Empty", "", {""}},
                      PiecesCase{"Exact", "12345678", {"12345678"}},
                      PiecesCase{
                          "LineBreakFirst", "ab cd\nef gh ijk", {"ab cd\n", "ef gh ", "ijk"}},
                      PiecesCase{"Spaces", "one two three", {"one two ", "three"}},
                      PiecesCase{"Tab", "abc\tdefghij", {"abc\t", "defghij"}},
                      PiecesCase{"NoBreak", "abcdefghijk", {"abcdefgh", "ijk"}},
                      // "é" is two bytes: it is not cut in two.
                      PiecesCase{"Utf8", "abcdefg\xC3\xA9xyz", {"abcdefg", "\xC3\xA9xyz"}}),
    test_support::case_name<PiecesCase>);

}  // namespace
