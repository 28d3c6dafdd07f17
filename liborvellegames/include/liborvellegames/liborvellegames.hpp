// SPDX-License-Identifier: GPL-3.0-or-later
// liborvellegames: the routines every Orvelle audio game shares.
//
// Speech, start-up and the sound bank, cut scenes, settings, the text reader
// and the spoken list screens. Everything runs on the main thread; screens
// own the keyboard in turn and return when they are done.
#pragma once

#include <cstdint>
#include <functional>
#include <liborvellegames/export.hpp>
#include <liborvellegames/keys.hpp>
#include <liborvellegames/sound.hpp>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

/// The routines every Orvelle audio game shares: speech and braille, start-up
/// with the sound bank, sounds and music, the keys, settings, the text reader
/// and the spoken menus.
namespace liborvellegames {

/// Thrown by exit_game() once everything is shut down. It unwinds to run(),
/// which returns `status` for main() to return. Deliberately not derived from
/// std::exception so that no ordinary handler swallows it.
struct LIBORVELLEGAMES_API ExitRequest {
  int status = 0;  ///< what the program returns
};

// ---- Speech -------------------------------------------------------------

/// Where the library's words go.
enum class SpeechProvider {
  speech_dispatcher,  ///< Speech Dispatcher
  /// The screen-reader output, wherever Speech Dispatcher does not speak: the player's
  /// screen reader (NVDA, JAWS) or, without one, the system's own voice (espeak-ng,
  /// SAPI 5), which the output picks by itself.
  screen_reader,
};

/// The backend chosen by initialize_library() (or, without it, by this call).
LIBORVELLEGAMES_API SpeechProvider speech_provider();

/// Says `text` without waiting for it to be spoken, and shows it on the
/// braille display. With `interrupt` the speech in progress is cut off first;
/// the screen reader always cuts off.
LIBORVELLEGAMES_API void speak(std::string_view text, bool interrupt = true);

/// Says `text`, cutting off the speech in progress, and waits until it has
/// been spoken, `maxSeconds` at the most: for last words before the program
/// ends.
LIBORVELLEGAMES_API void speak_and_wait(std::string_view text, double maxSeconds);

// ---- The player's language ---------------------------------------------

/// Marks `text` for the catalogue's template and gives it back untranslated:
/// for a text translated later, where it is said (menu entries, sound names).
constexpr const char* translatable(const char* text) { return text; }

/// Binds the game's own message catalogue `domain` (`domain`.mo beside the
/// library's); call it before initialize_library() so that the voice speaks
/// the game's language.
LIBORVELLEGAMES_API void use_game_catalogue(const std::string& domain);

/// `text` in the player's language from the game's catalogue; `text` itself
/// where there is none or it lacks the text.
LIBORVELLEGAMES_API std::string game_text(const char* text);

/// The form of a text with a number that the player's language uses for
/// `count`; with no translation, `singular` for 1 and `plural` otherwise.
LIBORVELLEGAMES_API std::string game_text_plural(const char* singular, const char* plural,
                                                 unsigned long count);

/// `pattern` with its "%s" and "%d" (or "%1$s", "%2$d", ...) put in from
/// `values`, in order, and "%%" as "%"; a missing value stands for nothing.
LIBORVELLEGAMES_API std::string fill_in(std::string_view pattern,
                                        const std::vector<std::string>& values);

/// What the player's language writes between a number's whole part and its
/// fraction: "." in English.
LIBORVELLEGAMES_API std::string decimal_separator();

// ---- Braille ------------------------------------------------------------

/// Shows `text` on the player's braille display, when there is one, with the
/// display's cursor on its character `cursor` (counted from 0), or with none.
/// speak() shows every text it says there; a screen calls this after speaking
/// to show more than it said (the whole row around a digit said alone).
/// Returns at once: the display follows in the background.
LIBORVELLEGAMES_API void show_braille(std::string_view text,
                                      std::optional<std::size_t> cursor = std::nullopt);

// ---- Start-up, sound bank, shutdown ------------------------------------

/// Binds the library: takes the player's language, chooses the speech backend, starts reaching the
/// braille display and empties the settings stores. Once bound, a second call does nothing.
/// A game that does not call it first is bound by its first call of initialize_gui(), speak(),
/// speak_and_wait(), show_braille() or speech_provider(), so that it is never mute; that call
/// then throws as this one does.
/// @throws ExitRequest with status 0 when there is no speech backend at all, once it
///         has printed "No other speech providers found."
LIBORVELLEGAMES_API void initialize_library();

/// Runs `game`, all that a game does, and gives back the exit status for main():
/// `int main() { return liborvellegames::run(play); }`. The ExitRequest of exit_game(), of
/// Escape in the menu and of a system without any voice ends it with its status, 0, as
/// does `game` returning. Any other failure is printed and said ("<game> cannot go on:
/// <what failed>", heard to its end, 10 s at the most), and gives 1.
LIBORVELLEGAMES_API int run(const std::function<void()>& game);

/// Fixes the settings paths and loads both settings stores from their files,
/// opens the window and the mixer, loads every sound of the sounds directory
/// and plays "game-intro" to its end. Without a settings directory it plays
/// on, and says once why settings are not kept; a settings file it cannot
/// read (no regular file, over 1 MiB, unreadable) it says so of, and leaves
/// as it is.
/// @param gameTitle the window's title; it also names the game's settings directory.
/// @return the sounds of `sounds/`, by name.
/// @throws std::runtime_error when start-up cannot complete.
LIBORVELLEGAMES_API SoundBank initialize_gui(const std::string& gameTitle);

/// Closes speech and the braille display, stops the music and shuts the
/// window and the sound down.
/// @throws ExitRequest with status 0, always.
[[noreturn]] LIBORVELLEGAMES_API void exit_game();

/// Plays `soundName` on channel 0 until it ends or Escape, Enter or Space
/// skips it. Keys queued before the scene are discarded.
LIBORVELLEGAMES_API void cut_scene(const SoundBank& sounds, const std::string& soundName);

/// Starts the bank's sound `soundName` on a free channel, beside whatever is
/// playing. False when the bank has no such sound; a sound that finds every
/// channel busy is simply not heard.
LIBORVELLEGAMES_API bool play_sound(const SoundBank& sounds, const std::string& soundName);

/// What play_sound() with options started: a small value to keep and hand to
/// the calls below. Once its sound has ended or been stopped the handle is
/// stale: those calls do nothing with it, and sound_playing() is false, even
/// while another sound plays on its channel.
struct SoundHandle {
  int channel = -1;          ///< the mixer channel it plays on
  std::uint32_t serial = 0;  ///< which of the sounds started on that channel
  bool operator==(const SoundHandle&) const = default;  ///< the same sound
};

/// How play_sound() plays a sound. Values out of range are clamped to it.
struct SoundOptions {
  double volume = 1.0;  ///< 0 (silent) to 1 (as recorded)
  double pan = 0.0;     ///< -1 (left only) to 1 (right only), 0 in the middle
  bool loop = false;    ///< starts again at its end, until stop_sound()
};

/// Starts the bank's sound `soundName` on a free channel with `options`.
/// @return its handle; nothing when the bank has no such sound or every
///         channel is busy.
/// @throws std::invalid_argument when the volume or the pan is NaN.
LIBORVELLEGAMES_API std::optional<SoundHandle> play_sound(const SoundBank& sounds,
                                                          const std::string& soundName,
                                                          const SoundOptions& options);

/// Whether the handle's sound is playing still.
LIBORVELLEGAMES_API bool sound_playing(const SoundHandle& handle);

/// Stops the handle's sound.
LIBORVELLEGAMES_API void stop_sound(const SoundHandle& handle);

/// Moves the handle's sound between left (-1) and right (1), clamped to that.
/// @throws std::invalid_argument when `pan` is NaN.
LIBORVELLEGAMES_API void set_pan(const SoundHandle& handle, double pan);

/// Sets the handle's sound's volume, 0 to 1, clamped to that.
/// @throws std::invalid_argument when `volume` is NaN.
LIBORVELLEGAMES_API void set_volume(const SoundHandle& handle, double volume);

/// Places the handle's sound around the listener: `x` to the right (negative:
/// left), `y` ahead (negative: behind), in units of the game's choosing. Within
/// 1 of the listener it plays at its volume, at a distance d beyond at 1/d of
/// it; it pans by its direction (straight right: right only), and straight
/// behind it is 30 % softer than ahead, so the two sound apart. It replaces
/// the pan set before; set_pan() afterwards replaces the direction's pan.
/// @throws std::invalid_argument when `x` or `y` is not finite.
LIBORVELLEGAMES_API void set_position(const SoundHandle& handle, double x, double y);

/// Plays one sound chosen at random among those whose names match the
/// regular expression `soundName` from their start.
LIBORVELLEGAMES_API void play_random(const SoundBank& sounds, const std::string& soundName,
                                     bool pause = false, bool interrupt = false);

/// The game's own settings directory, set by initialize_gui() from the game's
/// title; empty before.
LIBORVELLEGAMES_API const std::string& game_path();
/// The settings file every Orvelle game shares, set by initialize_gui(); empty
/// before.
LIBORVELLEGAMES_API const std::string& global_path();
/// The game's title, as initialize_gui() got it.
LIBORVELLEGAMES_API const std::string& game_name();

// ---- The player's volumes -------------------------------------------------

/// What a game plays, in groups the player sets the volume of once for every
/// game of the maker.
enum class VolumeGroup {
  sound_effects,  ///< every sound of the bank, over each sound's own volume
  music,          ///< the music stream (the menu's plays at 0.75 of the group's)
};

/// The group's volume, 0 to 1, from the shared settings: section "volume",
/// key "sound effects" or "music". 1 where the key is missing or is no number.
LIBORVELLEGAMES_API double group_volume(VolumeGroup group);

/// Sets the group's volume, clamped to 0 to 1, for what plays now and later,
/// and puts it in the shared store; write_config(true) keeps it.
/// @throws std::invalid_argument when `volume` is NaN.
LIBORVELLEGAMES_API void set_group_volume(VolumeGroup group, double volume);

/// The spoken volume screen, for a game's menu: Up and Down choose a group,
/// Left and Right change its volume in steps of 10 %, said as a percentage
/// ("Sound effects: 80 percent"); each change of the sound effects plays
/// `sampleSound`, a sound of the bank, and the music is heard as it plays.
/// Escape or Enter leaves, keeping the volumes in the shared settings file
/// (a failure to is said, and the volumes last the run).
/// @return "menu".
LIBORVELLEGAMES_API std::string volume_screen(const SoundBank& sounds,
                                              const std::string& sampleSound);

// ---- Menu music ---------------------------------------------------------

/// Pauses the menu music for a screen of its own; the next menu resumes it.
LIBORVELLEGAMES_API void pause_menu_music();

// ---- Keys, clock and chance for the game's own screens -------------------

/// Blocks until the next event.
LIBORVELLEGAMES_API Event wait_event();

/// The next event, waiting at most `timeoutSeconds` for one (0: no wait), or
/// nothing when none came: for a game loop that runs in real time. The thread
/// sleeps while it waits. A negative or NaN timeout counts as 0, an infinite
/// one waits as wait_event() does.
LIBORVELLEGAMES_API std::optional<Event> poll_event(double timeoutSeconds);

/// Whether `key` is down now, as the events taken from the window so far tell
/// (a key pressed before the window had the focus is not). False for
/// Key::other.
LIBORVELLEGAMES_API bool key_held(Key key);

/// The key's name as a player hears it, in the player's language: "A", "7",
/// "Keypad 7", "F1", "Page Up", "Shift"; "Other key" for Key::other.
LIBORVELLEGAMES_API std::string key_name(Key key);

/// Seconds since an arbitrary origin, with fractions, from a steady clock.
LIBORVELLEGAMES_API double now_seconds();

/// Waits `seconds` (with fractions) on the main thread; nothing is read meanwhile.
LIBORVELLEGAMES_API void sleep_seconds(double seconds);

/// The one random-number engine, seeded from the system by initialize_gui().
LIBORVELLEGAMES_API std::mt19937& random_engine();

// ---- Settings -----------------------------------------------------------

/// Section name to key/value pairs, written in INI form.
using SettingsStore = std::map<std::string, std::map<std::string, std::string>>;

/// The game's own settings: loaded from local_config_file() by initialize_gui(),
/// and changed since; write_config() keeps them.
LIBORVELLEGAMES_API SettingsStore& local_config();
/// The settings every Orvelle game shares: loaded from global_path() by
/// initialize_gui(), other games' sections and keys included, and changed
/// since; write_config(true) keeps them.
LIBORVELLEGAMES_API SettingsStore& global_config();

/// The per-game settings file, inside the per-game directory game_path().
LIBORVELLEGAMES_API std::string local_config_file();

/// The value of `key` in `section` of the per-game store (or, with `global`,
/// the shared one), as loaded and changed since; nothing when it has none.
LIBORVELLEGAMES_API std::optional<std::string> get_setting(const std::string& section,
                                                           const std::string& key,
                                                           bool global = false);

/// Sets `key` in `section` of the per-game store (or, with `global`, the
/// shared one) to `value`; write_config() keeps it.
/// @throws std::invalid_argument, leaving the store as it was, when the INI
///         form cannot hold it: a line break or "]" in the section's name, a
///         line break or "=" in the key or a key beginning with "[", ";" or
///         "#", a line break in the value, or a blank (space or tab) at the
///         start or end of any of the three.
LIBORVELLEGAMES_API void set_setting(const std::string& section, const std::string& key,
                                     const std::string& value, bool global = false);

/// Writes the per-game store (or, with `writeGlobal`, the shared store to
/// global_path()) atomically and durably, replacing the file it was loaded
/// from: what other games wrote to the shared file was loaded with it, and
/// stays. Where start-up could not make the settings directory (and said
/// so), the files last the run: what is written stays in memory and
/// read_config() reads it back.
/// Once the new file is in place it does not throw: where the system then cannot confirm
/// that the file's new name is on the disk, that is printed, and the settings are read back.
/// @throws std::invalid_argument, writing nothing, when the store holds what
///         the INI form cannot (see set_setting()), naming it.
/// @throws std::runtime_error when it cannot write, or when the file could not
///         be read at start-up (it is left alone then); the old file stays as
///         it was.
/// @throws std::logic_error before initialize_gui().
LIBORVELLEGAMES_API void write_config(bool writeGlobal = false);

/// The value of `key` in `section` of the per-game settings file (or the
/// shared one), as it is on disk now, or an empty text when the file, section
/// or key is absent.
/// @throws std::runtime_error when the file is there but cannot be read, or is
///         no regular file of at most 1 MiB.
/// @throws std::logic_error before initialize_gui().
LIBORVELLEGAMES_API std::string read_config(const std::string& section, const std::string& key,
                                            bool readGlobal = false);

// ---- Text reader --------------------------------------------------------

/// What the text reader says first, in front of the text.
inline constexpr std::string_view help_line = translatable(
    // TRANSLATORS: the text reader's first line, said when it opens (on the
    // instructions, the credits and a won play's result).
    "Press space to read the whole text. Use up and down arrows to navigate "
    "the text line by line. Press c to copy the current line to the clipboard "
    "or t to copy the entire text. Press enter or escape when you are done "
    "reading.");

/// Lets the player read `text` by ear until Enter or Escape. The list is
/// changed in place: the help line goes in front, "End of text." at the end.
LIBORVELLEGAMES_API void display_text(std::vector<std::string>& text);

/// The game's instructions file in the text reader.
LIBORVELLEGAMES_API void instructions();

/// The game's credits file behind the credits header, in the text reader.
LIBORVELLEGAMES_API void credits();

// ---- Spoken menus -------------------------------------------------------

/// The main menu over `options`. Returns the chosen entry's text when it
/// names no built-in action, or when its action failed or ended the program.
/// Escape ends the program from inside the menu.
/// @throws std::invalid_argument when `options` is empty.
/// @throws ExitRequest when Escape ends the program.
LIBORVELLEGAMES_API std::string game_menu(const std::vector<std::string>& options);

/// The main menu over the entries `options`, each a text: game_menu("start game",
/// "instructions", "exit_game").
template <typename... Options>
std::string game_menu(const Options&... options) {
  return game_menu(std::vector<std::string>{std::string(options)...});
}

/// Lets the player hear each sound of the sounds directory by name; returns
/// "menu".
LIBORVELLEGAMES_API std::string learn_sounds(const SoundBank& sounds);

/// Who made the game and where a player gives to them.
struct GameIdentity {
  /// Heads the credits: "<game>: brought to you by <maker>"; without one, the
  /// game's name alone.
  std::string maker;
  /// The page donate() opens; without one, donate() says the game takes none.
  std::string donationUrl;
};

/// Sets the game's identity; call it before the first menu.
LIBORVELLEGAMES_API void set_game_identity(GameIdentity identity);

/// The game's identity, as set; empty before.
LIBORVELLEGAMES_API const GameIdentity& game_identity();

/// The donation page opened by donate(): game_identity().donationUrl.
LIBORVELLEGAMES_API std::string donation_url();

/// Pauses the music and asks the web browser to open the donation page, or
/// says there is none.
LIBORVELLEGAMES_API void donate();

}  // namespace liborvellegames
