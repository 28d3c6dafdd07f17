// SPDX-License-Identifier: GPL-3.0-or-later
// Durable writes: the whole new file or the old one, and no temporary left
// behind; what every system shares, and what only one of them has.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

#include <filesystem>
#include <functional>
#include <liborvellegames/platform/durable_file.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "../support/test_support.hpp"

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;

constexpr std::string_view what = "the test file";

using test_support::entries_of;

#ifdef _WIN32
const std::error_category& system_errors() { return std::system_category(); }
const std::error_code no_such_folder(ERROR_PATH_NOT_FOUND, std::system_category());
#else
const std::error_category& system_errors() { return std::generic_category(); }
const std::error_code no_such_folder(ENOENT, std::generic_category());

// A file size limit makes the write itself fail (EFBIG) for root too.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous);
    previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{.rlim_cur = bytes, .rlim_max = previous.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  rlimit previous{};
  void (*previousSignal)(int) = nullptr;
};
#endif

struct ReplaceCase {
  const char* name;
  // The file, in the scratch directory: beyond every ANSI code page, so only
  // UTF-16 names reach it on Windows.
  const char* place = "\u8a2d\u5b9a config";
  // What is at the file's place before (nothing when it does nothing).
  std::function<void(const fs::path& file)> before;
  std::string content;
  // Lives while the file is replaced: what makes the write fail.
  std::function<std::shared_ptr<void>()> during = [] { return nullptr; };
  bool fails = false;
  // For a failure: the system's very code, when the row fixes one.
  std::optional<std::error_code> code{};
};

class DurableFileTest : public ::testing::TestWithParam<ReplaceCase> {
 protected:
  test_support::ScratchDirectory scratch;
  fs::path file = scratch.path / platform::path_from_utf8(GetParam().place);
};

// After a success the file holds the new content; after a failure what was
// there stays as it was; either way nothing else is left in the folder.
TEST_P(DurableFileTest, LeavesTheWholeNewFileOrTheOldOne) {
  GetParam().before(file);
  const auto before = entries_of(scratch.path);
  const bool wasFile = fs::is_regular_file(file);
  const std::string old = wasFile ? test_support::read_file(file) : "";
  std::optional<std::system_error> failure;
  std::error_code unflushed;
  {
    const auto failing = GetParam().during();
    try {
      unflushed = platform::replace_file_durably(platform::utf8_of(file), GetParam().content, what);
    } catch (const std::system_error& error) {
      failure = error;
    }
  }

  if (!GetParam().fails) {
    ASSERT_FALSE(failure) << failure->what();
    EXPECT_FALSE(unflushed) << unflushed.message();
    EXPECT_EQ(test_support::read_file(file), GetParam().content);
    EXPECT_EQ(entries_of(scratch.path), std::set<fs::path>{file.filename()});
    return;
  }
  ASSERT_TRUE(failure) << "replacing the file succeeded";
  EXPECT_EQ(failure->code().category(), system_errors());
  EXPECT_NE(failure->code().value(), 0);
  if (GetParam().code) {
    EXPECT_EQ(failure->code(), *GetParam().code);
  }
  const std::string message = failure->what();
  EXPECT_NE(message.find(std::string(what) + " " + platform::utf8_of(file)), std::string::npos)
      << message;
  EXPECT_EQ(fs::is_regular_file(file), wasFile);
  if (wasFile) {
    EXPECT_EQ(test_support::read_file(file), old);
  }
  EXPECT_EQ(entries_of(scratch.path), before);
}

void nothing(const fs::path& /*file*/) {}

std::vector<ReplaceCase> replace_cases() {
  std::vector<ReplaceCase> cases{
      {.name = "AFirstFileHasExactlyTheContent",
       .before = nothing,
       .content = "[game]\nlevel = 3\n\n"},
      {.name = "ReplacesALongerFileWhole",
       .before =
           [](const fs::path& file) { test_support::write_file(file, std::string(100000, 'x')); },
       .content = "short"},
      // A directory where the file belongs cannot be replaced.
      {.name = "ADirectoryInItsPlaceStaysAndNoTemporaryIsLeft",
       .before = [](const fs::path& file) { fs::create_directory(file); },
       .content = "new",
       .fails = true},
      {.name = "AMissingFolderIsAnErrorOfTheSystem",
       .place = "missing/config",
       .before = nothing,
       .content = "new",
       .fails = true,
       .code = no_such_folder},
  };
#ifndef _WIN32
  // POSIX systems keep permissions per file and limit a process's files with
  // setrlimit; Windows files take their folder's access rules instead.
  cases.push_back(
      {.name = "AWriteThatFailsBeforeTheMoveLeavesTheOldFile",
       .before = [](const fs::path& file) { test_support::write_file(file, "[game]\n"); },
       .content = std::string(4096, '9'),
       .during = [] { return std::make_shared<FileSizeLimit>(64); },
       .fails = true,
       .code = std::error_code(EFBIG, std::generic_category())});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, DurableFileTest, ::testing::ValuesIn(replace_cases()),
                         test_support::case_name<ReplaceCase>);

// Windows files take their folder's access rules instead.
#ifndef _WIN32
TEST(DurablePermissionsTest, TheNewFileKeepsTheOldFilesPermissionsAndAFirstOneIsPrivate) {
  const test_support::ScratchDirectory scratch;
  const fs::path shared = scratch.path / "shared";
  test_support::write_file(shared, "old");
  const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(shared, readable);
  const fs::path first = scratch.path / "first";

  EXPECT_FALSE(platform::replace_file_durably(shared.string(), "new", what));
  EXPECT_FALSE(platform::replace_file_durably(first.string(), "new", what));

  EXPECT_EQ(fs::status(shared).permissions(), readable);
  EXPECT_EQ(fs::status(first).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// What the child of AFailedDirectoryFlushAfterTheMove saw, as its exit status.
enum FlushOutcome { flush_reported = 10, flush_thrown, flush_silent, flush_unreadable };

// A folder that may be written and entered but not read: the move into it works,
// opening it to flush it does not. Root reads any folder, so the child runs as nobody.
TEST(DurableDirectoryTest, AFailedDirectoryFlushAfterTheMoveIsReportedNotThrown) {
  const test_support::ScratchDirectory scratch;
  const fs::path folder = scratch.path / "unreadable";
  fs::create_directory(folder);
  const fs::path file = folder / "config";
  test_support::write_file(file, "old");
  fs::permissions(scratch.path, fs::perms::all);
  fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                              fs::perms::group_exec | fs::perms::others_write |
                              fs::perms::others_exec);
  fs::permissions(file, fs::perms::all);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) {
      _exit(flush_unreadable);
    }
    try {
      const std::error_code unflushed = platform::replace_file_durably(file.string(), "new", what);
      _exit(unflushed == std::errc::permission_denied ? flush_reported : flush_silent);
    } catch (const std::system_error&) {
      _exit(flush_thrown);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), flush_reported);
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(test_support::read_file(file), "new");
  EXPECT_EQ(entries_of(folder), std::set<fs::path>{"config"});
}
#endif

}  // namespace
