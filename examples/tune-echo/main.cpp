// SPDX-License-Identifier: GPL-3.0-or-later
// Tune Echo: hear a short tune of notes and play it back on the digit keys 1 to 5.
// A small game on liborvellegames: its own menu entries, a screen of its own, its
// own sounds, a text in the reader, a setting kept between runs and braille.
#include <cstdlib>
#include <iostream>
#include <liborvellegames/liborvellegames.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace lib = liborvellegames;
using lib::Key;

constexpr int note_count = 5;
constexpr int shortest_tune = 3;
constexpr int longest_tune = 7;
constexpr double note_seconds = 0.45;
constexpr double setting_said_seconds = 3.0;

// The tune length, a setting of this game's own, kept in its settings file.
int tune_length() {
  const std::string kept = lib::read_config("tune", "length");
  const int length = kept.empty() ? shortest_tune : std::atoi(kept.c_str());
  return length >= shortest_tune && length <= longest_tune ? length : shortest_tune;
}

// One note longer each time, round from the longest to the shortest again. Said to
// its end: the menu speaks its first entry next.
void lengthen_tunes() {
  const int length = tune_length() == longest_tune ? shortest_tune : tune_length() + 1;
  lib::local_config()["tune"]["length"] = std::to_string(length);
  try {
    lib::write_config();
    lib::speak_and_wait("Tunes of " + std::to_string(length) + " notes.", setting_said_seconds);
  } catch (const std::runtime_error& failure) {
    std::cerr << "The tune length could not be kept: " << failure.what() << std::endl;
    lib::speak_and_wait("Tunes of " + std::to_string(length) + " notes, for this game only.",
                        setting_said_seconds);
  }
}

std::string note_sound(int note) { return "note-" + std::to_string(note); }

std::vector<int> new_tune(int length) {
  std::uniform_int_distribution<int> notes(1, note_count);
  std::vector<int> tune;
  for (int i = 0; i < length; ++i) {
    tune.push_back(notes(lib::random_engine()));
  }
  return tune;
}

std::string spoken_notes(const std::vector<int>& notes) {
  std::string text;
  for (const int note : notes) {
    text += (text.empty() ? "" : " ") + std::to_string(note);
  }
  return text;
}

void play_tune(const lib::SoundBank& sounds, const std::vector<int>& tune) {
  for (const int note : tune) {
    lib::play_sound(sounds, note_sound(note));
    lib::sleep_seconds(note_seconds);
  }
}

// The notes played back so far and a place for each one still to come; the
// display's cursor on the next one.
void show_progress(const std::vector<int>& tune, const std::vector<int>& played) {
  std::string text = "Echo:";
  for (std::size_t i = 0; i < tune.size(); ++i) {
    text += ' ';
    text += i < played.size() ? static_cast<char>('0' + played[i]) : '_';
  }
  lib::show_braille(text, std::string("Echo: ").size() + 2 * played.size());
}

// The game's own screen: the tune, then the player's echo of it on the keys 1 to 5.
// Space hears the tune again; a wrong note names the tune and starts the echo over;
// Escape goes back to the menu.
void echo_screen(const lib::SoundBank& sounds) {
  lib::pause_menu_music();
  const std::vector<int> tune = new_tune(tune_length());
  std::vector<int> played;
  int tries = 1;
  lib::speak_and_wait("Listen.", note_seconds * 4);
  play_tune(sounds, tune);
  lib::speak("Your turn.");
  show_progress(tune, played);
  while (played.size() < tune.size()) {
    const lib::Event event = lib::wait_event();
    if (!event.keyPress) {
      continue;
    }
    if (event.key == Key::escape) {
      return;
    }
    if (event.key == Key::space) {
      played.clear();
      play_tune(sounds, tune);
      show_progress(tune, played);
      continue;
    }
    const int note = lib::digit_of(event.key);
    if (note < 1 || note > note_count) {
      continue;
    }
    lib::play_sound(sounds, note_sound(note));
    played.push_back(note);
    if (note != tune[played.size() - 1]) {
      lib::play_sound(sounds, "wrong");
      lib::speak("Wrong. The tune was " + spoken_notes(tune) + ". Again.");
      played.clear();
      ++tries;
    }
    show_progress(tune, played);
  }
  lib::play_sound(sounds, "right");
  std::vector<std::string> result{
      "You echoed a tune of " + std::to_string(tune.size()) + " notes.",
      tries == 1 ? "On your first try." : "It took you " + std::to_string(tries) + " tries."};
  lib::display_text(result);
}

// The whole game. liborvellegames::run() ends it: with status 0 when it ends through
// exit_game(), and with 1 after a failure, which it prints and says.
void play() {
  lib::initialize_library();
  const lib::SoundBank sounds = lib::initialize_gui("Tune Echo");
  // The menu runs instructions, credits and exit_game itself; exit_game hands its
  // entry back once the library has shut down.
  for (;;) {
    const std::string mode = lib::game_menu("play", "tune length", "instructions", "credits",
                                            "learn sounds", "exit_game");
    if (mode == "play") {
      echo_screen(sounds);
    } else if (mode == "tune length") {
      lengthen_tunes();
    } else if (mode == "learn sounds") {
      lib::learn_sounds(sounds);
    } else if (mode == "exit_game") {
      return;
    }
  }
}

}  // namespace

int main() { return lib::run(play); }
