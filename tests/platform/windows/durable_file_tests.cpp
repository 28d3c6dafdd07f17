// SPDX-License-Identifier: GPL-3.0-or-later
// Durable writes on Windows: the whole new file or the old one, and no
// temporary left behind.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <liborvellegames/platform/durable_file.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <set>
#include <string>
#include <system_error>

#include "../../support/test_support.hpp"

namespace {

namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::set<fs::path> entries_of(const fs::path& directory) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename());
  }
  return names;
}

class DurableFileTest : public ::testing::Test {
 protected:
  test_support::ScratchDirectory scratch;
  // Beyond every ANSI code page, so only UTF-16 names reach it.
  fs::path file = scratch.path / platform::path_from_utf8("\u8a2d\u5b9a config");
};

TEST_F(DurableFileTest, AFirstFileHasExactlyTheContent) {
  platform::replace_file_durably(platform::utf8_of(file), "[game]\nlevel = 3\n\n");

  EXPECT_EQ(read_bytes(file), "[game]\nlevel = 3\n\n");
  EXPECT_EQ(entries_of(scratch.path), std::set<fs::path>{file.filename()});
}

TEST_F(DurableFileTest, ReplacesALongerFileWhole) {
  test_support::write_file(file, std::string(100000, 'x'));

  platform::replace_file_durably(platform::utf8_of(file), "short");

  EXPECT_EQ(read_bytes(file), "short");
  EXPECT_EQ(entries_of(scratch.path), std::set<fs::path>{file.filename()});
}

TEST_F(DurableFileTest, FailureKeepsTheSystemsCodeAndLeavesNoTemporary) {
  // A directory where the file belongs cannot be replaced.
  fs::create_directory(file);

  try {
    platform::replace_file_durably(platform::utf8_of(file), "new");
    FAIL() << "writing over a directory succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().category(), std::system_category());
    EXPECT_NE(error.code().value(), 0);
    EXPECT_NE(std::string(error.what()).find(platform::utf8_of(file)), std::string::npos)
        << error.what();
  }

  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(entries_of(scratch.path), std::set<fs::path>{file.filename()});
}

TEST_F(DurableFileTest, AMissingFolderIsAnErrorOfTheSystem) {
  const fs::path inMissing = scratch.path / "missing" / "config";
  try {
    platform::replace_file_durably(platform::utf8_of(inMissing), "new");
    FAIL() << "writing into a missing folder succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()));
  }
}

}  // namespace
