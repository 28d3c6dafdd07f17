// SPDX-License-Identifier: GPL-3.0-or-later
// Only regular files are read, and only so far: what every system shares,
// and the files only one of them has.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#endif

#include <filesystem>
#include <functional>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "../support/test_support.hpp"

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;

constexpr std::size_t max_bytes = 16;
constexpr std::string_view what = "the test file";

// The system's own code for a file that is not there.
#ifdef _WIN32
const std::error_code no_such_file(ERROR_FILE_NOT_FOUND, std::system_category());
#else
const std::error_code no_such_file(ENOENT, std::generic_category());
#endif

struct ReadCase {
  const char* name;
  // Makes what is read, in the scratch directory; gives its path.
  std::function<fs::path(const fs::path& scratch)> make;
  std::optional<std::string> bytes;              // what is read, if it is
  std::string why;                               // else in the error's text
  std::optional<std::error_code> systemError{};  // and the system's code, for a system error
};

class ReadRegularFileTest : public ::testing::TestWithParam<ReadCase> {
 protected:
  test_support::ScratchDirectory scratch;
};

// The error names the file as the caller calls it, and by its path.
TEST_P(ReadRegularFileTest, ReadsOnlyARegularFileWithinTheBound) {
  const fs::path path = GetParam().make(scratch.path);
  if (GetParam().bytes) {
    EXPECT_EQ(platform::read_regular_file(path, max_bytes, what), *GetParam().bytes);
    return;
  }
  try {
    platform::read_regular_file(path, max_bytes, what);
    FAIL() << "reading succeeded";
  } catch (const std::system_error& error) {
    ASSERT_TRUE(GetParam().systemError) << error.what();
    EXPECT_EQ(error.code(), *GetParam().systemError);
    EXPECT_NE(std::string(error.what()).find(platform::utf8_of(path)), std::string::npos)
        << error.what();
  } catch (const std::runtime_error& error) {
    EXPECT_FALSE(GetParam().systemError) << error.what();
    const std::string message = error.what();
    EXPECT_NE(message.find(GetParam().why), std::string::npos) << message;
    EXPECT_NE(message.find(std::string(what) + " " + platform::utf8_of(path)), std::string::npos)
        << message;
  }
}

fs::path file_with(const fs::path& scratch, const std::string& utf8Name, const std::string& bytes) {
  const fs::path path = scratch / platform::path_from_utf8(utf8Name);
  test_support::write_file(path, bytes);
  return path;
}

#ifndef _WIN32
// A link in the scratch directory to `target`.
fs::path link_to(const fs::path& scratch, const fs::path& target) {
  fs::create_symlink(target, scratch / "link");
  return scratch / "link";
}
#endif

std::vector<ReadCase> read_cases() {
  std::vector<ReadCase> cases{
      {"Regular", [](const fs::path& s) { return file_with(s, "a.txt", "text\r\n"); }, "text\r\n",
       ""},
      {"Empty", [](const fs::path& s) { return file_with(s, "a.txt", ""); }, "", ""},
      {"AtTheBound", [](const fs::path& s) { return file_with(s, "a.txt", std::string(16, 'x')); },
       std::string(16, 'x'), ""},
      {"NonAsciiName",
       [](const fs::path& s) { return file_with(s, "\u30c6\u30ad\u30b9\u30c8", "ok"); }, "ok", ""},
      {"OverTheBound",
       [](const fs::path& s) { return file_with(s, "a.txt", std::string(17, 'x')); }, std::nullopt,
       "larger than 16 bytes"},
      {"Directory",
       [](const fs::path& s) {
         fs::create_directory(s / "folder");
         return s / "folder";
       },
       std::nullopt, "not a regular file"},
      {"Missing", [](const fs::path& s) { return s / "missing.txt"; }, std::nullopt, "",
       no_such_file},
  };
#ifdef _WIN32
  cases.push_back({"NullDevice", [](const fs::path&) { return fs::path("NUL"); }, std::nullopt,
                   "not a regular file"});
#else
  // Making a link on Windows takes a privilege; FIFOs and these devices are
  // POSIX systems' own.
  const std::vector<ReadCase> posixOnly{
      {"Fifo",
       [](const fs::path& s) {
         EXPECT_EQ(mkfifo((s / "fifo").c_str(), 0600), 0);
         return s / "fifo";
       },
       std::nullopt, "not a regular file"},
      {"LinkToEndlessDevice", [](const fs::path& s) { return link_to(s, "/dev/zero"); },
       std::nullopt, "not a regular file"},
      {"LinkToEmptyDevice", [](const fs::path& s) { return link_to(s, "/dev/null"); }, std::nullopt,
       "not a regular file"},
      {"DanglingLink", [](const fs::path& s) { return link_to(s, s / "gone"); }, std::nullopt, "",
       no_such_file},
      {"LinkToRegularFile",
       [](const fs::path& s) { return link_to(s, file_with(s, "real.txt", "text\n")); }, "text\n",
       ""},
  };
  cases.insert(cases.end(), posixOnly.begin(), posixOnly.end());
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, ReadRegularFileTest, ::testing::ValuesIn(read_cases()),
                         test_support::case_name<ReadCase>);

}  // namespace
