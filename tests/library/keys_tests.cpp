// SPDX-License-Identifier: GPL-3.0-or-later
#include <set>
#include <string>

#include "../support/test_support.hpp"

namespace {

namespace lib = liborvellegames;
using lib::Key;

struct NameCase {
  const char* name;
  Key key;
  std::string spoken;
};

class KeyNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeyNameTest, IsWhatThePlayerCallsTheKey) {
  EXPECT_EQ(lib::key_name(GetParam().key), GetParam().spoken);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyNameTest,
    ::testing::Values(NameCase{"FirstLetter", Key::a, "A"}, NameCase{"LastLetter", Key::z, "Z"},
                      NameCase{"Zero", Key::digit_0, "0"}, NameCase{"Nine", Key::digit_9, "9"},
                      NameCase{"KeypadZero", Key::keypad_0, "Keypad 0"},
                      NameCase{"KeypadSeven", Key::keypad_7, "Keypad 7"},
                      NameCase{"KeypadEnter", Key::keypad_enter, "Keypad Enter"},
                      NameCase{"F1", Key::f1, "F1"}, NameCase{"F12", Key::f12, "F12"},
                      NameCase{"PageUp", Key::page_up, "Page Up"},
                      NameCase{"Left", Key::left, "Left arrow"},
                      NameCase{"Control", Key::control, "Control"},
                      NameCase{"Other", Key::other, "Other key"}),
    test_support::case_name<NameCase>);

// Every key has a name of its own.
TEST(KeyNamesTest, NoTwoKeysShareAName) {
  std::set<std::string> names;
  for (int key = 0; key <= static_cast<int>(Key::alt); ++key) {
    EXPECT_TRUE(names.insert(lib::key_name(static_cast<Key>(key))).second) << key;
  }
}

}  // namespace
