// SPDX-License-Identifier: GPL-3.0-or-later
// Beacon: a beacon sounds somewhere around the player and drifts; the player holds the
// arrows to turn towards it and presses Space when it is straight ahead, before its
// time runs out, which grows shorter with every catch. A real-time game on
// liborvellegames: a loop on poll_event(), held keys, a sound placed and moved, the
// player's volumes in its menu, its best score kept, its texts translatable and its
// screen on the braille display.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <liborvellegames/liborvellegames.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace lib = liborvellegames;
using lib::Key;

// How far a held arrow turns the player in a second, in the units of the
// beacon's position.
constexpr double turn_speed = 1.5;
// Within this of straight ahead the beacon can be caught.
constexpr double ahead_width = 0.35;
constexpr double farthest_side = 4.0;
constexpr double first_round_seconds = 8.0;
constexpr double last_round_seconds = 3.0;
constexpr double seconds_less_per_catch = 0.5;
// The loop's longest wait for a key: the beacon moves this often.
constexpr double frame_seconds = 0.01;
constexpr double words_seconds = 3.0;

enum class Outcome { caught, lost, left };

int best_score() {
  const auto kept = lib::get_setting("best", "score");
  int score = 0;
  if (kept) {
    std::from_chars(kept->data(), kept->data() + kept->size(), score);
  }
  return std::max(score, 0);
}

void keep_best_score(int score) {
  if (score <= best_score()) {
    return;
  }
  lib::set_setting("best", "score", std::to_string(score));
  try {
    lib::write_config();
  } catch (const std::runtime_error& failure) {
    std::cerr << "The best score could not be kept: " << failure.what() << std::endl;
    lib::speak_and_wait(lib::game_text("Your best score is kept for this game only."),
                        words_seconds);
  }
}

// Where the beacon sounds, in a word the player hears.
std::string side_of(double x) {
  if (x < -ahead_width) {
    return lib::game_text("Left.");
  }
  return x > ahead_width ? lib::game_text("Right.") : lib::game_text("Ahead.");
}

void show_screen(const std::string& side, int score) {
  // TRANSLATORS: the braille display during a round: %1$s where the beacon is
  // ("Left."), %2$s the score.
  lib::show_braille(lib::fill_in(lib::game_text("%1$s Score %2$s"), {side, std::to_string(score)}));
}

double uniform(double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(lib::random_engine());
}

// One beacon: out somewhere on the left or the right, drifting, until it is
// caught, its time runs out or the player presses Escape.
Outcome beacon_round(const lib::SoundBank& sounds, int score) {
  double x = (uniform(0.0, 1.0) < 0.5 ? -1.0 : 1.0) * uniform(1.5, 3.0);
  const double y = uniform(0.5, 2.0);
  const double drift = uniform(-0.3, 0.3);
  const auto beacon = lib::play_sound(sounds, "beacon", {.loop = true});
  if (!beacon) {
    lib::speak_and_wait(lib::game_text("The beacon cannot sound."), words_seconds);
    return Outcome::left;
  }
  lib::set_position(*beacon, x, y);
  std::string side = side_of(x);
  lib::speak(side);
  show_screen(side, score);
  const double seconds =
      std::max(last_round_seconds, first_round_seconds - seconds_less_per_catch * score);
  const double start = lib::now_seconds();
  double last = start;
  for (;;) {
    if (const auto event = lib::poll_event(frame_seconds); event && event->keyPress) {
      if (event->key == Key::escape) {
        lib::stop_sound(*beacon);
        return Outcome::left;
      }
      if (event->key == Key::space && std::abs(x) <= ahead_width) {
        lib::stop_sound(*beacon);
        lib::play_sound(sounds, "catch");
        return Outcome::caught;
      }
    }
    const double now = lib::now_seconds();
    const int turn = (lib::key_held(Key::right) ? 1 : 0) - (lib::key_held(Key::left) ? 1 : 0);
    // Turning right brings what is on the right towards the front.
    x = std::clamp(x + (drift - turn * turn_speed) * (now - last), -farthest_side, farthest_side);
    last = now;
    lib::set_position(*beacon, x, y);
    if (const std::string now_side = side_of(x); now_side != side) {
      side = now_side;
      lib::speak(side);
      show_screen(side, score);
    }
    if (now - start > seconds) {
      lib::stop_sound(*beacon);
      lib::play_sound(sounds, "lost");
      return Outcome::lost;
    }
  }
}

void play_screen(const lib::SoundBank& sounds) {
  lib::pause_menu_music();
  lib::speak_and_wait(lib::game_text("Find the beacon."), words_seconds);
  int score = 0;
  for (;;) {
    const Outcome outcome = beacon_round(sounds, score);
    if (outcome == Outcome::caught) {
      ++score;
      // TRANSLATORS: said after a catch; %s is the score.
      lib::speak_and_wait(
          lib::fill_in(lib::game_text("Caught. Score %s."), {std::to_string(score)}),
          words_seconds);
      continue;
    }
    const int best = std::max(score, best_score());
    keep_best_score(score);
    if (outcome == Outcome::left) {
      return;
    }
    std::vector<std::string> result{
        lib::game_text("The beacon got away."),
        // TRANSLATORS: the result of a game; %s is the score.
        lib::fill_in(lib::game_text("Your score: %s."), {std::to_string(score)}),
        // TRANSLATORS: the best score of every game so far; %s is the score.
        lib::fill_in(lib::game_text("Your best: %s."), {std::to_string(best)})};
    lib::display_text(result);
    return;
  }
}

void play() {
  lib::use_game_catalogue("beacon");
  lib::set_game_identity({.maker = "Orvelle Games", .donationUrl = ""});
  lib::initialize_library();
  const lib::SoundBank sounds = lib::initialize_gui("Beacon");
  for (;;) {
    // TRANSLATORS: Beacon's main menu: a game, the player's volumes.
    const std::string mode = lib::game_menu(lib::translatable("play"), lib::translatable("volume"),
                                            "instructions", "credits", "exit_game");
    if (mode == "play") {
      play_screen(sounds);
    } else if (mode == "volume") {
      lib::volume_screen(sounds, "catch");
    } else if (mode == "exit_game") {
      return;
    }
  }
}

}  // namespace

int main() { return lib::run(play); }
