// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_files.hpp"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace liborvellegames::detail {
namespace {

namespace fs = std::filesystem;

// Far beyond any text a game ships; the bound keeps a huge file from eating
// the memory.
constexpr std::size_t max_text_bytes = 16 * 1024 * 1024;

// The codeset of the environment's locale, read without switching the
// program's own. The plain C locale stands for UTF-8, as in current runtimes;
// so does a locale the environment names but the system lacks, since programs
// then run in the C locale.
std::string default_encoding() {
  const locale_t environment = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (environment == nullptr) {
    return "UTF-8";
  }
  const std::string codeset = nl_langinfo_l(CODESET, environment);
  freelocale(environment);
  return codeset == "ANSI_X3.4-1968" ? "UTF-8" : codeset;
}

// UTF-16 says so by its byte-order mark or, without one, by the zero bytes
// that most characters' other halves are: such a file would otherwise pass
// for UTF-8 with a NUL in every character. Nothing for other files.
std::optional<std::string> utf16_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return "UTF-16";
  }
  if (bytes.empty() || bytes.size() % 2 != 0) {
    return std::nullopt;
  }
  std::size_t evenZeros = 0;
  std::size_t oddZeros = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    evenZeros += bytes[i] == '\0' ? 1 : 0;
    oddZeros += bytes[i + 1] == '\0' ? 1 : 0;
  }
  const std::size_t halfTheCharacters = bytes.size() / 4;
  if (oddZeros > evenZeros && oddZeros >= halfTheCharacters) {
    return "UTF-16LE";
  }
  if (evenZeros > oddZeros && evenZeros >= halfTheCharacters) {
    return "UTF-16BE";
  }
  return std::nullopt;
}

std::runtime_error read_failure(const fs::path& path, const std::string& why) {
  return std::runtime_error("cannot read " + path.string() + ": " + why);
}

void require_regular_file(const struct stat& info, const fs::path& path) {
  if (!S_ISREG(info.st_mode)) {
    throw read_failure(path, "not a regular file");
  }
  if (static_cast<std::uintmax_t>(info.st_size) > max_text_bytes) {
    throw read_failure(path, "larger than " + std::to_string(max_text_bytes) + " bytes");
  }
}

// The bytes of `descriptor`'s file, at most max_text_bytes of them.
std::string read_capped(int descriptor, const fs::path& path) {
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, block, sizeof block);
    if (got == 0) {
      return bytes;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw read_failure(path, std::generic_category().message(errno));
    }
    if (bytes.size() + static_cast<std::size_t>(got) > max_text_bytes) {
      throw read_failure(path, "grew past " + std::to_string(max_text_bytes) + " bytes");
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

// Only a regular file (after links) is read, so a FIFO, a directory or a
// device gives an error at once instead of a wait or an endless read. The
// first look keeps devices from being opened at all; the second, on the open
// file, covers a swap in between. O_NONBLOCK keeps the open of a FIFO put in
// at that moment from waiting for a writer.
std::string read_bytes(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw read_failure(path, std::generic_category().message(errno));
  }
  require_regular_file(info, path);
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    throw read_failure(path, std::generic_category().message(errno));
  }
  try {
    if (::fstat(descriptor, &info) != 0) {
      throw read_failure(path, std::generic_category().message(errno));
    }
    require_regular_file(info, path);
    std::string bytes = read_capped(descriptor, path);
    ::close(descriptor);
    return bytes;
  } catch (...) {
    ::close(descriptor);
    throw;
  }
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.push_back(std::string(text.substr(start, end - start)) + '\n');
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

std::string to_utf8(std::string bytes, const std::string& encoding, const std::string& source) {
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("cannot decode " + source + " from " + encoding + ": " +
                             std::generic_category().message(errno));
  }
  const std::unique_ptr<std::remove_pointer_t<iconv_t>, decltype(&iconv_close)> closer(
      converter, &iconv_close);
  char* in = bytes.data();
  std::size_t in_left = bytes.size();
  std::string text(bytes.size(), '\0');
  std::size_t used = 0;
  while (in_left > 0) {
    char* out = text.data() + used;
    std::size_t out_left = text.size() - used;
    const std::size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    used = text.size() - out_left;
    if (result == static_cast<std::size_t>(-1)) {
      if (errno != E2BIG) {
        throw std::runtime_error(source + " is not " + encoding + " text: byte " +
                                 std::to_string(in - bytes.data()) + " cannot be decoded");
      }
      text.resize(2 * text.size());
    }
  }
  text.resize(used);
  return text;
}

std::vector<std::string> read_text_file(const fs::path& path) {
  std::string bytes = read_bytes(path);
  const std::string encoding = utf16_encoding(bytes).value_or(default_encoding());
  return split_lines(to_utf8(std::move(bytes), encoding, path.string()));
}

}  // namespace liborvellegames::detail
