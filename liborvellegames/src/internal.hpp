// Pieces of the library shared between its source files and its tests.
#pragma once

#include <filesystem>
#include <functional>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace liborvellegames::detail {

// ---- Speech ----

// A speech service to try, in order of preference.
struct SpeechCandidate {
  SpeechProvider provider;
  std::function<std::optional<platform::SpeechBackend>()> open;
};

// Opens the first candidate that is present and makes it the backend of
// speak(). Nothing when none is.
std::optional<SpeechProvider> choose_speech_provider(
    const std::vector<SpeechCandidate>& candidates);

// Closes the speech connection, when the backend has one.
void close_speech();

// ---- Shared by the screens ----

// `text` with ASCII letters in lower case.
std::string lower_case(std::string_view text);

// The end of a pass of a list screen or the text reader: events queued while
// the screen was busy are dropped, then a pause of 1 ms.
void discard_and_pause();

// ---- Sound bank ----

// The bank key for a file name, or nothing when the name does not qualify
// as a sound: its second dot-piece, in lower case, must be "ogg" or "wav".
std::optional<std::string> sound_key(std::string_view fileName);

// The qualifying regular files of `directory` (links to them count), in
// listing order. Throws std::runtime_error when the directory cannot be
// listed.
std::vector<std::string> list_sound_files(const std::filesystem::path& directory);

// Loads every qualifying file; a later file with the same key replaces an
// earlier one. A file that cannot be decoded is skipped with a warning on
// standard error.
SoundBank load_sound_bank(const std::filesystem::path& directory);

// ---- Settings ----

// The configuration home: `xdgConfigHome` when it is an absolute path,
// otherwise `.config` in `home`.
std::string config_home(const char* xdgConfigHome, const char* home);

struct SettingsPaths {
  std::string gamePath;
  std::string globalPath;
};

SettingsPaths settings_paths(const std::string& configHome, const std::string& gameTitle);

std::string format_ini(const SettingsStore& store);
SettingsStore parse_ini(std::string_view text);

// Fixes game_path(), global_path() and game_name().
void set_settings_state(const SettingsPaths& paths, std::string gameName);

// ---- Text files ----

// Splits at LF, CRLF or a lone CR; every line keeps one line feed, except a
// last line that had none.
std::vector<std::string> split_lines(std::string_view text);

// The lines of a text file in the system's default encoding, converted to
// UTF-8. Throws std::runtime_error when the file cannot be read or decoded.
std::vector<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace liborvellegames::detail
