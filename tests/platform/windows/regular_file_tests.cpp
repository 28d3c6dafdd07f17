// SPDX-License-Identifier: GPL-3.0-or-later
// Only regular files are read, and only so far, on Windows.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "../../support/test_support.hpp"

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;

constexpr std::size_t max_bytes = 16;

struct ReadCase {
  const char* name;
  // Makes what is read, in the scratch directory; gives its path.
  std::function<fs::path(const fs::path& scratch)> make;
  std::optional<std::string> bytes;       // what is read, if it is
  std::string why;                        // else in the error's text
  std::optional<DWORD> systemError = {};  // and the system's code, for a system error
};

class ReadRegularFileTest : public ::testing::TestWithParam<ReadCase> {
 protected:
  test_support::ScratchDirectory scratch;
};

TEST_P(ReadRegularFileTest, ReadsOnlyARegularFileWithinTheBound) {
  const fs::path path = GetParam().make(scratch.path);
  if (GetParam().bytes) {
    EXPECT_EQ(platform::read_regular_file(path, max_bytes), *GetParam().bytes);
    return;
  }
  try {
    platform::read_regular_file(path, max_bytes);
    FAIL() << "reading succeeded";
  } catch (const std::system_error& error) {
    ASSERT_TRUE(GetParam().systemError) << error.what();
    EXPECT_EQ(error.code(),
              std::error_code(static_cast<int>(*GetParam().systemError), std::system_category()));
  } catch (const std::runtime_error& error) {
    EXPECT_FALSE(GetParam().systemError) << error.what();
    EXPECT_NE(std::string(error.what()).find(GetParam().why), std::string::npos) << error.what();
  }
}

fs::path file_with(const fs::path& scratch, const std::string& utf8Name, const std::string& bytes) {
  const fs::path path = scratch / platform::path_from_utf8(utf8Name);
  test_support::write_file(path, bytes);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadRegularFileTest,
    ::testing::Values(
        ReadCase{"Regular", [](const fs::path& s) { return file_with(s, "a.txt", "text\r\n"); },
                 "text\r\n", ""},
        ReadCase{"Empty", [](const fs::path& s) { return file_with(s, "a.txt", ""); }, "", ""},
        ReadCase{"AtTheBound",
                 [](const fs::path& s) { return file_with(s, "a.txt", std::string(16, 'x')); },
                 std::string(16, 'x'), ""},
        ReadCase{"NonAsciiName",
                 [](const fs::path& s) { return file_with(s, "\u30c6\u30ad\u30b9\u30c8", "ok"); },
                 "ok", ""},
        ReadCase{"OverTheBound",
                 [](const fs::path& s) { return file_with(s, "a.txt", std::string(17, 'x')); },
                 std::nullopt, "larger than 16 bytes"},
        ReadCase{"Directory",
                 [](const fs::path& s) {
                   fs::create_directory(s / "folder");
                   return s / "folder";
                 },
                 std::nullopt, "not a regular file"},
        ReadCase{"NullDevice", [](const fs::path&) { return fs::path("NUL"); }, std::nullopt,
                 "not a regular file"},
        ReadCase{"Missing", [](const fs::path& s) { return s / "missing.txt"; }, std::nullopt, "",
                 ERROR_FILE_NOT_FOUND}),
    test_support::case_name<ReadCase>);

}  // namespace
