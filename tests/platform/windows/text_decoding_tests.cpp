// SPDX-License-Identifier: GPL-3.0-or-later
// Text decoded without iconv: UTF-8 first, with or without its byte-order
// mark, else the ANSI code page; UTF-16 by its mark.
#include <windows.h>

#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/text_decoding.hpp>
#include <ostream>
#include <string>
#include <system_error>

#include "../../support/test_support.hpp"
#include "text_files.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;

std::string ansi_code_page() {
  return GetACP() == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(GetACP());
}

TEST(DefaultTextEncodingTest, IsTheAnsiCodePage) {
  EXPECT_EQ(platform::default_text_encoding(), ansi_code_page());
}

struct SniffCase {
  const char* name;
  std::string bytes;
  bool utf8;  // else the ANSI code page
};

class TextEncodingOfTest : public ::testing::TestWithParam<SniffCase> {};

TEST_P(TextEncodingOfTest, IsUtf8WhenTheBytesAreElseTheAnsiCodePage) {
  EXPECT_EQ(platform::text_encoding_of(GetParam().bytes),
            GetParam().utf8 ? "UTF-8" : ansi_code_page());
}

INSTANTIATE_TEST_SUITE_P(Bytes, TextEncodingOfTest,
                         ::testing::Values(SniffCase{"Empty", "", true},
                                           SniffCase{"Ascii", "Press space.\r\n", true},
                                           SniffCase{"Utf8", "caf\xC3\xA9", true},
                                           SniffCase{"Utf8WithMark",
                                                     "\xEF\xBB\xBF"
                                                     "caf\xC3\xA9",
                                                     true},
                                           SniffCase{"MarkBeforeBrokenUtf8",
                                                     "\xEF\xBB\xBF"
                                                     "caf\xE9",
                                                     true},
                                           SniffCase{"Latin1Byte", "caf\xE9", false},
                                           SniffCase{"Utf8CutShort", "caf\xC3", false}),
                         test_support::case_name<SniffCase>);

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string encoding;
  std::string text;
  std::size_t bytesDecoded;
};

class DecodeToUtf8Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeToUtf8Test, DecodesAsFarAsTheBytesGo) {
  const auto decoded = platform::decode_to_utf8(GetParam().bytes, GetParam().encoding, "test");
  EXPECT_EQ(decoded.text, GetParam().text);
  EXPECT_EQ(decoded.bytesDecoded, GetParam().bytesDecoded);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeToUtf8Test,
    ::testing::Values(
        DecodeCase{"Utf8", "caf\xC3\xA9", "UTF-8", "caf\xC3\xA9", 5},
        DecodeCase{"Utf8MarkDropped", "\xEF\xBB\xBFok", "UTF-8", "ok", 5},
        DecodeCase{"Utf8StopsAtABadByte",
                   "ab\xFF"
                   "cd",
                   "UTF-8", "ab", 2},
        DecodeCase{"Utf8StopsAtACutCharacter", "ab\xE6\x97", "utf8", "ab", 2},
        DecodeCase{"WindowsLatin", "caf\xE9 \x80", "CP1252", "caf\xC3\xA9 \xE2\x82\xAC", 6},
        DecodeCase{"IsoLatin", "\xE9", "ISO-8859-1", "\xC3\xA9", 1},
        DecodeCase{"ShiftJis", "\x93\xFA\x96\x7B", "CP932", "\xE6\x97\xA5\xE6\x9C\xAC", 4},
        DecodeCase{"Utf16LittleEndian", std::string("h\0i\0", 4), "UTF-16LE", "hi", 4},
        DecodeCase{"Utf16BigEndian", std::string("\0h\0i", 4), "UTF-16BE", "hi", 4},
        DecodeCase{"Utf16MarkDropped", std::string("\xFF\xFEh\0", 4), "UTF-16", "h", 4},
        DecodeCase{"Utf16OddByteLeft", std::string("h\0i", 3), "UTF-16LE", "h", 2},
        DecodeCase{"Utf16LoneSurrogate", std::string("h\0\x00\xD8", 4), "UTF-16LE", "h", 2}),
    test_support::case_name<DecodeCase>);

TEST(DecodeToUtf8Test, AnEncodingTheSystemLacksIsASystemErrorNamingTheSource) {
  try {
    platform::decode_to_utf8("x", "NO-SUCH-ENCODING", "instructions.txt");
    FAIL() << "decoding succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().category(), std::system_category());
    EXPECT_NE(std::string(error.what()).find("instructions.txt"), std::string::npos);
  }
}

// The reader end to end: a file as Notepad saves it, with and without the
// mark, and one in the ANSI code page.
struct FileCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class ReadTextFileTest : public ::testing::TestWithParam<FileCase> {
 protected:
  test_support::ScratchDirectory scratch;
};

TEST_P(ReadTextFileTest, DecodesToUtf8Lines) {
  const fs::path file = scratch.path / "text.txt";
  test_support::write_file(file, GetParam().bytes);
  EXPECT_EQ(lib::detail::read_text_file(file), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadTextFileTest,
    ::testing::Values(FileCase{"Utf8", "caf\xC3\xA9\r\nend", {"caf\xC3\xA9\n", "end"}},
                      FileCase{"Utf8WithMark",
                               "\xEF\xBB\xBF"
                               "caf\xC3\xA9\r\n",
                               {"caf\xC3\xA9\n"}},
                      FileCase{"Utf16WithMark", std::string("\xFF\xFEh\0\r\0\n\0", 8), {"h\n"}}),
    test_support::case_name<FileCase>);

TEST(ReadTextFileAnsiTest, TextThatIsNoUtf8IsReadInTheAnsiCodePage) {
  if (GetACP() != 1252) {
    GTEST_SKIP() << "the ANSI code page here is " << GetACP() << ", not Windows Latin";
  }
  const test_support::ScratchDirectory scratch;
  const fs::path file = scratch.path / "text.txt";
  test_support::write_file(file, "caf\xE9 \x80\r\n");
  EXPECT_EQ(lib::detail::read_text_file(file),
            std::vector<std::string>{"caf\xC3\xA9 \xE2\x82\xAC\n"});
}

}  // namespace
