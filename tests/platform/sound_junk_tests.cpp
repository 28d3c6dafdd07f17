// SPDX-License-Identifier: GPL-3.0-or-later
// Junk in the sounds directory: whatever lies there beside the real sounds,
// the bank holds the real ones, warns about files it could not decode, and
// never fails or hangs.
#ifndef _WIN32
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "../support/test_support.hpp"
#include "sound_bank.hpp"

namespace {

using test_support::PrintTo;

namespace detail = liborvellegames::detail;
namespace fs = std::filesystem;

constexpr int many_files = 3000;
constexpr int many_broken_sounds = 1000;

void cut_to(const fs::path& path, std::uintmax_t bytes) { fs::resize_file(path, bytes); }

#ifndef _WIN32
// Whether this thread, and the threads it starts from now on, may pass over file
// permissions, as root may through its capabilities: without, root is refused a file of
// mode 000 as an ordinary account is.
void pass_over_file_permissions(bool allowed) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
  constexpr __u32 overrides = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH);
  data[0].effective = allowed ? data[0].effective | (data[0].permitted & overrides)
                              : data[0].effective & ~overrides;
  ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}
#endif

// Counts lines, not occurrences: a warning that names the file twice on one line still counts
// once.
int count_lines_with(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    count += line.find(part) != std::string::npos ? 1 : 0;
  }
  return count;
}

struct JunkCase {
  const char* name;
  // Puts the junk into the directory, which already exists and holds good.wav.
  std::function<void(const fs::path& sounds)> make;
  // Lines of the warning naming the junk: none when the junk does not even
  // qualify as a sound file.
  int warnings;
  // The part of the file name looked for in the warnings. The cases are filled in by position, so
  // one that sets a later field has to repeat the defaults before it.
  std::string warnedName = "junk";
  // Root reads files whatever their permission bits say: the bank is loaded without
  // root's power to pass over them.
  bool needsUnprivilegedUser = false;
  // A file cut inside its audio keeps what decodes.
  std::set<std::string> keys = {"good"};
};

class SoundJunkTest : public test_support::SdlTest, public testing::WithParamInterface<JunkCase> {
 protected:
  test_support::ScratchDirectory scratch;
  // Built from `scratch`, so it has to stay declared after it.
  fs::path sounds = scratch.path / "sounds";
};

TEST_P(SoundJunkTest, RealSoundsLoadAndJunkIsSkipped) {
  fs::create_directories(sounds);
  test_support::write_tone_wav(sounds / "good.wav", 0.1);
  GetParam().make(sounds);

#ifndef _WIN32
  if (GetParam().needsUnprivilegedUser) {
    ASSERT_NO_FATAL_FAILURE(pass_over_file_permissions(false));
  }
#endif
  testing::internal::CaptureStderr();
  const auto bank = detail::load_sound_bank(sounds);
  const std::string warnings = testing::internal::GetCapturedStderr();
#ifndef _WIN32
  ASSERT_NO_FATAL_FAILURE(pass_over_file_permissions(true));
#endif

  EXPECT_EQ(test_support::keys_of(bank), GetParam().keys);
  EXPECT_EQ(count_lines_with(warnings, "warning"), GetParam().warnings) << warnings;
  EXPECT_EQ(count_lines_with(warnings, GetParam().warnedName), GetParam().warnings) << warnings;
}

const std::vector<JunkCase> junk_cases{
    {"zero_byte_wav",
     [](const fs::path& sounds) { test_support::write_file(sounds / "junk.wav", ""); }, 1},
    {"zero_byte_ogg",
     [](const fs::path& sounds) { test_support::write_file(sounds / "junk.ogg", ""); }, 1},
    {"wav_cut_inside_its_header",
     [](const fs::path& sounds) {
       test_support::write_tone_wav(sounds / "junk.wav", 0.5);
       // The usual WAV header is 44 bytes long, so 20 bytes end before any audio.
       cut_to(sounds / "junk.wav", 20);
     },
     1},
    {"ogg_cut_inside_its_audio",
     [](const fs::path& sounds) {
       fs::copy_file(test_support::shipped_sound("win.ogg"), sounds / "junk.ogg");
       // Half the file still holds the headers and the first part of the audio. It loads under its
       // own key and without a warning, unlike a file cut before its audio.
       cut_to(sounds / "junk.ogg", fs::file_size(sounds / "junk.ogg") / 2);
     },
     0,
     "junk",
     false,
     {"good", "junk"}},
    {"wav_cut_inside_its_audio",
     [](const fs::path& sounds) {
       test_support::write_tone_wav(sounds / "junk.wav", 0.5);
       cut_to(sounds / "junk.wav", fs::file_size(sounds / "junk.wav") / 2 + 1);
     },
     0,
     "junk",
     false,
     {"good", "junk"}},
    {"ogg_cut_inside_its_headers",
     [](const fs::path& sounds) {
       fs::copy_file(test_support::shipped_sound("flip.ogg"), sounds / "junk.ogg");
       // So short a rest holds only the beginning of the headers, so nothing can be decoded and
       // the file is warned about.
       cut_to(sounds / "junk.ogg", 100);
     },
     1},
    {"text_under_a_sound_name",
     [](const fs::path& sounds) {
       // The text starts with the four letters that open an Ogg page, so a look at the beginning
       // alone would take it for a sound.
       test_support::write_file(sounds / "junk.ogg", "OggS but then no Vorbis at all\n");
     },
     1},
    {"wave_header_over_garbage",
     [](const fs::path& sounds) {
       test_support::write_file(sounds / "junk.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunkjunk");
     },
     1},
// File modes, names that are no UTF-8 and links are POSIX's.
#ifndef _WIN32
    {"unreadable",
     [](const fs::path& sounds) {
       test_support::write_tone_wav(sounds / "junk.wav", 0.1);
       // Taking away the file's permissions does not keep the scratch directory from being
       // cleared: deleting a file depends on the permissions of its directory.
       fs::permissions(sounds / "junk.wav", fs::perms::none);
     },
     1, "junk", true},
    {"name_not_utf8",
     [](const fs::path& sounds) {
       // The bytes FF and FE occur nowhere in UTF-8. The warning has to carry them unchanged, as
       // the test looks for the very same bytes.
       test_support::write_file(sounds / "\xff\xfejunk.wav", "these bytes are no audio");
     },
     1, "\xff\xfejunk"},
    {"broken_link",
     [](const fs::path& sounds) { fs::create_symlink("nowhere.wav", sounds / "junk.wav"); }, 0},
    {"link_loop",
     [](const fs::path& sounds) {
       // Two links that point at each other and one that points at itself. Following them ends in
       // an error instead of a file, so they are passed over like a broken link, without a
       // warning.
       fs::create_symlink("junk2.wav", sounds / "junk1.wav");
       fs::create_symlink("junk1.wav", sounds / "junk2.wav");
       fs::create_symlink("junk3.ogg", sounds / "junk3.ogg");
     },
     0},
#endif
    {"directory_named_like_a_sound",
     [](const fs::path& sounds) {
       fs::create_directories(sounds / "junk.wav");
       // A real sound inside the directory shows that the bank does not look into it: "inner" is
       // not among the expected keys.
       test_support::write_tone_wav(sounds / "junk.wav" / "inner.wav", 0.1);
     },
     0},
    {"thousands_of_files",
     [](const fs::path& sounds) {
       // The text files do not qualify as sounds and bring no warning; the empty .wav files after
       // them bring one each. The expected count is therefore 1000, not 4000.
       for (int i = 0; i < many_files; ++i) {
         test_support::write_file(sounds / ("note-" + std::to_string(i) + ".txt"), "");
       }
       for (int i = 0; i < many_broken_sounds; ++i) {
         test_support::write_file(sounds / ("junk-" + std::to_string(i) + ".wav"), "");
       }
     },
     many_broken_sounds},
};

INSTANTIATE_TEST_SUITE_P(Junk, SoundJunkTest, testing::ValuesIn(junk_cases),
                         test_support::case_name<JunkCase>);

}  // namespace
