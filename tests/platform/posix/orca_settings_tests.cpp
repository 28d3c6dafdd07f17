// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../../support/test_support.hpp"
#include "orca_settings.hpp"

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;
using platform::PlayerVoice;

// Orca 43's file as it writes it, cut down: the voice in the active profile.
constexpr auto orca_file = R"json({
    "general": {
        "activeProfile": ["Default", "default"],
        "enableSpeech": true,
        "voices": {"default": {"rate": 10.0}}
    },
    "pronunciations": {},
    "keybindings": {},
    "profiles": {
        "default": {
            "profile": ["Default", "default"],
            "voices": {
                "default": {
                    "established": true,
                    "rate": 70,
                    "average-pitch": 5.5,
                    "gain": 9.0,
                    "family": {"name": "English (America)", "lang": "en", "dialect": "us",
                               "variant": null}
                },
                "uppercase": {"average-pitch": 7.0}
            }
        }
    }
})json";

// The file Orca 43 writes at its first start, cut down: no voice of its own.
constexpr auto orca_first_start = R"json({
    "general": {
        "orcaModifierKeys": [
            "Insert",
            "KP_Insert"
        ],
        "enableSpeech": true,
        "speechServerFactory": "speechdispatcherfactory",
        "speechServerInfo": null,
        "voices": {
            "default": {
                "established": false
            },
            "uppercase": {
                "average-pitch": 7.0
            },
            "hyperlink": {
                "established": false
            },
            "system": {
                "established": false
            }
        },
        "activeProfile": [
            "Default",
            "default"
        ],
        "startingProfile": [
            "Default",
            "default"
        ]
    },
    "profiles": {
        "default": {
            "profile": [
                "Default",
                "default"
            ],
            "pronunciations": {},
            "keybindings": {}
        }
    },
    "pronunciations": {},
    "keybindings": {}
})json";

struct OrcaCase {
  const char* name;
  std::string settings;
  std::optional<PlayerVoice> voice;
  std::string whyNot;  // what its start says; empty when the voice is read
};

class OrcaVoiceTest : public ::testing::TestWithParam<OrcaCase> {};

TEST_P(OrcaVoiceTest, TheActiveProfilesVoiceOnSpeechDispatchersScalesElseWhyNot) {
  std::string whyNot;

  const auto voice = platform::orca_voice(GetParam().settings, whyNot);

  EXPECT_EQ(voice, GetParam().voice);
  EXPECT_TRUE(whyNot.starts_with(GetParam().whyNot)) << whyNot;
  EXPECT_EQ(whyNot.empty(), GetParam().whyNot.empty()) << whyNot;
}

// As Orca sends them: rate 2r-98, pitch 20p-90, volume 15g-35.
const PlayerVoice american{.rate = 42, .pitch = 20, .volume = 100, .language = "en-us"};

const PlayerVoice orca_defaults{.rate = 2, .pitch = 10, .volume = 100, .language = ""};

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Files, OrcaVoiceTest,
    ::testing::Values(
        OrcaCase{"Orca43", orca_file, american, ""},
        OrcaCase{"AnotherProfileActive",
                 R"json({"general": {"activeProfile": ["Fast", "fast"]},
                     "profiles": {"default": {"voices": {"default": {"rate": 50}}},
                                  "fast": {"voices": {"default": {"rate": 99, "gain": 0,
                                           "family": {"lang": "de-AT"}}}}}})json",
                 PlayerVoice{.rate = 100, .pitch = 10, .volume = -35, .language = "de-AT"}, ""},
        OrcaCase{"OnlyTheGeneralVoice",
                 R"json({"general": {"voices": {"default": {"average-pitch": 0}}}})json",
                 PlayerVoice{.rate = 2, .pitch = -90, .volume = 100, .language = ""}, ""},
        // Orca's defaults, as it speaks with them: rate 50, pitch 5, gain 10.
        OrcaCase{"NoVoiceSet", R"json({"general": {}, "profiles": {}})json", orca_defaults, ""},
        OrcaCase{"Orca43FirstStart", orca_first_start, orca_defaults, ""},
        OrcaCase{
            "EscapesAndSpaces",
            "\r\n{ \"profiles\" : { \"default\" : { \"voices\" : { \"default\" : "
            "{ \"r\\u0061te\" : 5e1 , \"family\" : { \"lang\" : \"pt\\u002dBR\" } } } } } } \t",
            PlayerVoice{.rate = 2, .pitch = 10, .volume = 100, .language = "pt-BR"}, ""},
        OrcaCase{"Empty", "", std::nullopt, "the end comes too soon at byte 0"},
        OrcaCase{"NotAnObject", "[1, 2]", std::nullopt, "it is not a JSON object"},
        OrcaCase{"CutShort", std::string(orca_file).substr(0, 300), std::nullopt, "an unended"},
        OrcaCase{"TrailingComma", R"json({"general": {},})json", std::nullopt,
                 "a member without a name"},
        OrcaCase{"MoreAfterTheEnd", R"json({} {})json", std::nullopt, "more after the end"},
        OrcaCase{"PythonsNaN", R"json({"general": {"voices": {"default": {"rate": NaN}}}})json",
                 std::nullopt, "a bad number"},
        OrcaCase{"RateAsText", R"json({"general": {"voices": {"default": {"rate": "fast"}}}})json",
                 std::nullopt, "the rate is not a number"},
        OrcaCase{"HugeNumber", R"json({"general": {"voices": {"default": {"gain": 1e999}}}})json",
                 std::nullopt, "a number out of range"},
        OrcaCase{"LeadingZero", R"json({"a": 01})json", std::nullopt, "an unended object"},
        OrcaCase{"ControlInAString", "{\"a\": \"x\ty\"}", std::nullopt, "a control character"},
        OrcaCase{"BadEscape", R"json({"a": "\x41"})json", std::nullopt, "a bad escape"},
        OrcaCase{"ShortUnicodeEscape", R"json({"a": "\u41"})json", std::nullopt,
                 "a bad \\u escape"},
        // The language goes into a protocol's command line.
        OrcaCase{
            "LanguageWithALineBreak",
            R"json({"general": {"voices": {"default": {"family": {"lang": "en\r\nQUIT"}}}}})json",
            std::nullopt, "the family's lang is no language tag"},
        OrcaCase{"DeepNesting", "{\"a\": " + nested(100000) + "}", std::nullopt,
                 "nesting deeper than 64"},
        OrcaCase{"NulInside", std::string("{\"a\": \0}", 8), std::nullopt, "a bad number"}),
    test_support::case_name<OrcaCase>);

class PlayerVoiceFileTest : public ::testing::Test {
 protected:
  test_support::ScratchDirectory scratch;
  test_support::EnvironmentVariable dataHome{"XDG_DATA_HOME", scratch.path.string()};
  std::filesystem::path folder = scratch.path / "orca";

  void SetUp() override { std::filesystem::create_directories(folder); }
};

TEST_F(PlayerVoiceFileTest, IsReadFromTheDataHomeAndWithoutAFileThereIsNoneAndNothingToSay) {
  std::string whyNot;
  EXPECT_EQ(platform::read_player_voice(whyNot), std::nullopt);
  EXPECT_EQ(whyNot, "");

  test_support::write_file(folder / "user-settings.conf", orca_file);
  EXPECT_EQ(platform::read_player_voice(whyNot), american);
  EXPECT_EQ(whyNot, "");
}

TEST_F(PlayerVoiceFileTest, AFileThatCannotBeUsedIsPassedOverSayingWhichAndWhy) {
  const auto path = folder / "user-settings.conf";
  std::string whyNot;

  test_support::write_file(path, "{\"general\": ");
  EXPECT_EQ(platform::read_player_voice(whyNot), std::nullopt);
  EXPECT_EQ(whyNot, path.string() + ": the end comes too soon at byte 12");

  // A FIFO in its place is not waited on.
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(platform::read_player_voice(whyNot), std::nullopt);
  EXPECT_NE(whyNot.find("not a regular file"), std::string::npos) << whyNot;
}

}  // namespace
