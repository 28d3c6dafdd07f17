// SPDX-License-Identifier: GPL-3.0-or-later
// The mode loop, over screens that hand back scripted modes.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "mode_loop.hpp"

namespace {

using test_support::PrintTo;

using Lines = std::vector<std::string>;

// Lines compares element by element, so the order of the entries counts as well as their wording.
// "start game", "learn sounds" and "exit_game" are also the mode strings that the loop cases below
// feed in.
TEST(Menu, EntriesOfThePivotrixMenu) {
  EXPECT_EQ(pivotrix::menu_entries(), (Lines{"start game", "instructions", "donate", "credits",
                                             "learn sounds", "exit_game"}));
}

// Screens that hand back scripted modes and note each call.
struct FakeScreens {
  std::deque<std::string> menu;
  std::deque<std::string> game;
  std::deque<std::string> learn;
  Lines calls;

  pivotrix::Screens screens() {
    // The call is noted before the check for a reply, so even a call too many appears in calls.
    // The throw is what ends a loop that asks for more than the script holds; front() on an empty
    // deque would be undefined.
    const auto next = [this](std::deque<std::string>& replies, const std::string& call) {
      calls.push_back(call);
      if (replies.empty()) {
        throw std::runtime_error("the loop called " + call + " once too often");
      }
      // Copied before pop_front(), which destroys the string that front() refers to.
      std::string reply = replies.front();
      replies.pop_front();
      return reply;
    };
    // The closures hold the address of this object, so it must outlive the Screens it hands out.
    return {
        .menu = [this, next] { return next(menu, "menu"); },
        .game = [this, next](const std::string& mode) { return next(game, "game " + mode); },
        .learnSounds = [this, next] { return next(learn, "learn sounds"); },
    };
  }
};

// A list left out of a case stays empty, which means that its screen must not be called.
struct LoopCase {
  const char* name;
  std::string first;  // the first menu's choice
  Lines menu = {};    // what each screen hands back, call by call
  Lines game = {};
  Lines learn = {};
  Lines calls = {};
};

struct ModeLoop : testing::TestWithParam<LoopCase> {};

TEST_P(ModeLoop, RunsTheScreenOfEachMode) {
  // The cases hold vectors and the fake needs deques to pop from the front, hence the copies by
  // iterator range.
  FakeScreens fake{.menu = {GetParam().menu.begin(), GetParam().menu.end()},
                   .game = {GetParam().game.begin(), GetParam().game.end()},
                   .learn = {GetParam().learn.begin(), GetParam().learn.end()},
                   .calls = {}};
  pivotrix::run_mode_loop(GetParam().first, fake.screens());
  EXPECT_EQ(fake.calls, GetParam().calls);
  // A reply left over means that the loop stopped before the script ended.
  EXPECT_TRUE(fake.menu.empty() && fake.game.empty() && fake.learn.empty());
}

// In the last case "instructions" has no screen of its own, so the loop calls the menu. That gives
// "donate", then "credits", then "exit_game": three menu calls and nothing else.
INSTANTIATE_TEST_SUITE_P(ModeLoop, ModeLoop,
                         testing::ValuesIn(std::vector<LoopCase>{
                             {.name = "exit_from_the_first_menu_calls_nothing",
                              .first = "exit_game"},
                             {.name = "game_then_back_to_the_menu",
                              .first = "start game",
                              .menu = {"exit_game"},
                              .game = {"menu"},
                              .calls = {"game start game", "menu"}},
                             {.name = "sound_browser_then_back_to_the_menu",
                              .first = "learn sounds",
                              .menu = {"exit_game"},
                              .learn = {"menu"},
                              .calls = {"learn sounds", "menu"}},
                             {.name = "menu_choices_run_in_turn",
                              .first = "menu",
                              .menu = {"start game", "learn sounds", "start game", "exit_game"},
                              .game = {"menu", "menu"},
                              .learn = {"menu"},
                              .calls = {"menu", "game start game", "menu", "learn sounds", "menu",
                                        "game start game", "menu"}},
                             {.name = "entry_of_a_failed_action_leads_back_to_the_menu",
                              .first = "instructions",
                              .menu = {"donate", "credits", "exit_game"},
                              .calls = {"menu", "menu", "menu"}},
                         }),
                         test_support::case_name<LoopCase>);

}  // namespace
