// SPDX-License-Identifier: GPL-3.0-or-later
// The game's text files: line splitting and decoding from the environment's
// encoding.
#include <clocale>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>

#include "../support/test_support.hpp"
#include "text_files.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The message of the error reading `path` throws, or "" when it succeeds.
std::string read_error(const fs::path& path) {
  try {
    lib::detail::read_text_file(path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

// ---- Line splitting ----

struct SplitCase {
  const char* name;
  std::string text;
  Lines lines;
};

struct SplitLines : testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, EndsLinesAtLfCrlfAndLoneCr) {
  EXPECT_EQ(lib::detail::split_lines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(TextReader, SplitLines,
                         testing::ValuesIn(std::vector<SplitCase>{
                             {"empty_text_has_no_lines", "", {}},
                             {"last_line_without_end", "a\nb", {"a\n", "b"}},
                             {"crlf_is_one_end", "a\r\nb\r\n", {"a\n", "b\n"}},
                             {"lone_cr", "a\rb\r", {"a\n", "b\n"}},
                             {"blank_line_between_crlf", "a\r\n\r\nb", {"a\n", "\n", "b"}},
                             {"cr_before_crlf_is_two_ends", "a\r\r\nb", {"a\n", "\n", "b"}},
                             {"lf_before_cr_is_two_ends", "a\n\rb", {"a\n", "\n", "b"}},
                             {"no_other_character_ends_a_line",
                              "a\vb\fc\x1c"
                              "d\xc2\x85"
                              "e\xe2\x80\xa8"
                              "f",
                              {"a\vb\fc\x1c"
                               "d\xc2\x85"
                               "e\xe2\x80\xa8"
                               "f"}},
                         }),
                         test_support::case_name<SplitCase>);

// ---- Reading text files ----

struct DecodeCase {
  const char* name;
  const char* locale;
  std::string bytes;
  std::optional<Lines> lines;  // nothing when the bytes cannot be decoded
};

struct ReadTextFile : testing::TestWithParam<DecodeCase> {
  test_support::ScratchDirectory scratch;
};

TEST_P(ReadTextFile, DecodesFromTheEnvironmentsEncoding) {
  // The environment's locale, so that decoding does not depend on the machine.
  const test_support::EnvironmentVariable locale("LC_ALL", GetParam().locale);
  const fs::path path = scratch.path / "notes.txt";
  test_support::write_file(path, GetParam().bytes);
  if (GetParam().lines) {
    EXPECT_EQ(lib::detail::read_text_file(path), *GetParam().lines);
  } else {
    EXPECT_NE(read_error(path).find(path.string()), std::string::npos);
  }
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

const std::string cafe = "caf\xc3\xa9\r\nth\xc3\xa9";
const Lines cafe_lines{"caf\xc3\xa9\n", "th\xc3\xa9"};

INSTANTIATE_TEST_SUITE_P(TextReader, ReadTextFile,
                         testing::ValuesIn(std::vector<DecodeCase>{
                             {"c_locale_takes_utf8", "C", cafe, cafe_lines},
                             {"posix_locale_takes_utf8", "POSIX", cafe, cafe_lines},
                             {"utf8_locale", "C.UTF-8", cafe, cafe_lines},
                             {"locale_the_system_lacks_takes_utf8", "xx_XX.UTF-8", cafe,
                              cafe_lines},
                             {"invalid_byte", "C.UTF-8", "ok\n\xff\n", std::nullopt},
                             {"invalid_byte_under_c_locale", "C", "ok\n\xff\n", std::nullopt},
                             {"cut_off_sequence_at_the_end", "C.UTF-8", "caf\xc3", std::nullopt},
                         }),
                         test_support::case_name<DecodeCase>);

TEST(TextReader, FileThatCannotBeReadThrowsNamingIt) {
  const test_support::ScratchDirectory scratch;
  const fs::path missing = scratch.path / "missing.txt";
  EXPECT_NE(read_error(missing).find(missing.string()), std::string::npos);
  EXPECT_NE(read_error(scratch.path).find(scratch.path.string()), std::string::npos);
}

// A text file of more than 16 MiB is refused; which kinds of file are read
// at all is the platform's rule, tested with it.
struct FileKindCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  bool readable;
};

struct ReadFileKind : testing::TestWithParam<FileKindCase> {
  test_support::ScratchDirectory scratch;
};

constexpr off_t max_text_bytes = 16 * 1024 * 1024;

void sized_file(const fs::path& path, off_t size) {
  test_support::write_file(path, "");
  fs::resize_file(path, static_cast<std::uintmax_t>(size));
}

TEST_P(ReadFileKind, ReadsOnlyFilesOfSaneSize) {
  const test_support::EnvironmentVariable locale("LC_ALL", "C.UTF-8");
  const fs::path path = scratch.path / "instructions.txt";
  GetParam().make(path);
  if (GetParam().readable) {
    EXPECT_EQ(read_error(path), "");
  } else {
    EXPECT_NE(read_error(path).find(path.string()), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    TextReader, ReadFileKind,
    testing::ValuesIn(std::vector<FileKindCase>{
        {"larger_than_16_mib", [](const fs::path& path) { sized_file(path, max_text_bytes + 1); },
         false},
        {"exactly_16_mib", [](const fs::path& path) { sized_file(path, max_text_bytes); }, true},
    }),
    test_support::case_name<FileKindCase>);

}  // namespace
