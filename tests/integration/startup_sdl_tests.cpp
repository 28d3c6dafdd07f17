// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "../support/test_support.hpp"
#include "bench_sounds.hpp"
#include "sound_bank.hpp"
#include "speech.hpp"

namespace {

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;
using lib::SoundBank;
using test_support::AfterNote;
using test_support::Event;
using test_support::Key;
using test_support::press;
using test_support::PrintTo;

// ---- Loading sounds, with the mixer open ------------------------------------------

class SoundDirectoryTest : public test_support::SdlTest {
 protected:
  // The base opens the mixer first, since the tests load and play sounds through it. The directory
  // starts empty, and each test fills it before loading.
  void SetUp() override {
    SdlTest::SetUp();
    fs::create_directories(sounds);
  }

  // Writes WAV data whatever the extension in `name` says.
  void tone(const std::string& name, double seconds) {
    test_support::write_tone_wav(sounds / name, seconds);
  }

  test_support::ScratchDirectory scratch;
  // Initialised from scratch, so it must stay declared after it.
  fs::path sounds = scratch.path / "sounds";
};

TEST_F(SoundDirectoryTest, LoadsEverySoundUnderItsKey) {
  tone("flip.wav", 0.1);
  tone("Game-Intro.WAV", 0.3);
  tone("x.ogg", 0.2);  // the decoder goes by content, not by name
  test_support::write_file(sounds / "readme", "not a sound");

  const SoundBank bank = detail::load_sound_bank(sounds);

  // The key keeps the capitals of the file name; only the extension is matched in any case. This
  // is an assertion because at() below would throw on a missing key.
  ASSERT_EQ(test_support::keys_of(bank), (std::set<std::string>{"Game-Intro", "flip", "x"}));
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("flip")), 0.1, 0.01);
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("Game-Intro")), 0.3, 0.01);
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("x")), 0.2, 0.01);
}

// win.ogg and win.wav compete for the key "win". The one that cannot be decoded must not take it,
// whichever is listed first, and each skipped file must be named in the warnings.
TEST_F(SoundDirectoryTest, UndecodableFileIsSkippedWithAWarning) {
  test_support::write_file(sounds / "win.ogg", "these bytes are no audio at all");
  test_support::write_file(sounds / "broken.ogg", "neither are these");
  tone("win.wav", 0.2);

  testing::internal::CaptureStderr();
  const SoundBank bank = detail::load_sound_bank(sounds);
  const std::string warnings = testing::internal::GetCapturedStderr();

  ASSERT_EQ(test_support::keys_of(bank), std::set<std::string>{"win"});
  ASSERT_TRUE(bank.at("win"));
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("win")), 0.2, 0.01);
  EXPECT_NE(warnings.find("broken.ogg"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("win.ogg"), std::string::npos) << warnings;
}

TEST_F(SoundDirectoryTest, LaterListedFileWinsTheKey) {
  // All three names give the key "x", the last because its second dot-piece is "ogg". The lengths
  // lie 0.1 s apart and the check allows 0.01 s, so the length tells which file won.
  const std::map<std::string, double> lengths{{"x.wav", 0.1}, {"x.WAV", 0.2}, {"x.ogg.bak", 0.3}};
  for (const auto& [name, seconds] : lengths) {
    tone(name, seconds);
  }
  // The listing order is the directory's own; the last one listed wins.
  const auto listed = detail::list_sound_files(sounds);
  // Makes sure that back() below has an element and that no file was left out of the listing.
  ASSERT_EQ(listed.size(), lengths.size());

  const SoundBank bank = detail::load_sound_bank(sounds);

  ASSERT_EQ(test_support::keys_of(bank), std::set<std::string>{"x"});
  EXPECT_NEAR(platform::sound_length_seconds(bank.at("x")), lengths.at(listed.back()), 0.01)
      << "the last listed file is " << listed.back();
}

// The project's own Ogg Vorbis sounds, as the game ships them.
std::string samples_of(const Mix_Chunk& chunk) {
  // Built from pointer and length, because samples may hold zero bytes, at which a C string would
  // end.
  return {reinterpret_cast<const char*>(chunk.abuf), chunk.alen};
}

// Goes through the handle to the chunk it holds; the sound must not be empty.
std::string samples_of(const lib::Sound& sound) { return samples_of(*sound); }

// What the bank's rules make when the files are loaded one after the other
// on this thread, with the warnings they give.
std::pair<std::map<std::string, std::string>, std::string> serial_bank(const fs::path& directory) {
  // The reference for ParallelBankTest. It goes through the files in listing order and assigns by
  // key, so a later file replaces an earlier one with the same key.
  std::map<std::string, std::string> bank;
  testing::internal::CaptureStderr();
  for (const auto& name : detail::list_sound_files(directory)) {
    try {
      // The right side of an assignment is evaluated first. When load_sound() throws, the key has
      // not been touched: there is no empty entry, and an earlier sound under that key stays.
      bank[*detail::sound_key(name)] =
          samples_of(platform::load_sound((directory / name).string()));
    } catch (const std::runtime_error& failure) {
      // This text has to match the loader's own warning to the letter, since the two outputs are
      // compared as whole strings.
      std::cerr << "warning: skipping a sound: " << failure.what() << std::endl;
    }
  }
  return {bank, testing::internal::GetCapturedStderr()};
}

// The parameter is the number of threads handed to load_sound_bank().
class ParallelBankTest : public SoundDirectoryTest, public testing::WithParamInterface<unsigned> {};

TEST_P(ParallelBankTest, EqualsTheSerialBankSampleForSample) {
  // Real Vorbis, WAV to convert, keys taken twice (each in either order the
  // listing gives), and every kind of junk.
  for (const char* name : {"flip.ogg", "win.ogg", "game-intro.ogg", "error.ogg"}) {
    fs::copy_file(test_support::shipped_sound(name), sounds / name);
  }
  fs::copy_file(test_support::shipped_sound("error.ogg"), sounds / "x.ogg.bak");
  fs::copy_file(test_support::shipped_sound("flip.ogg"),
                sounds / "y.wav");  // Vorbis under a WAV name
  // Together with the copies above, the keys x, win, error and y now each have two files. Their
  // contents differ, so a wrong winner shows up in the samples.
  tone("x.wav", 0.2);
  tone("win.WAV", 0.3);
  tone("error.wav", 0.4);
  tone("y.ogg", 0.5);  // WAV under a Vorbis name
  test_support::write_file(sounds / "junk.ogg", "these bytes are no audio at all");
  test_support::write_file(sounds / "empty.wav", "");
  test_support::write_file(sounds / "riff.wav", "RIFF and nothing of a WAV file after it");
  std::ifstream intro(test_support::shipped_sound("game-intro.ogg"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(intro)), {});
  // Half of the file still decodes to a sound and earns the key "truncated", while its first 100
  // bytes are too few and end in a warning. The two mark both sides of what counts as undecodable.
  test_support::write_file(sounds / "truncated.ogg", whole.substr(0, whole.size() / 2));
  test_support::write_file(sounds / "cut-short.ogg", whole.substr(0, 100));

  // Nothing is written to the directory between the two loads, so both work from the same files.
  const auto [expected, expected_warnings] = serial_bank(sounds);
  testing::internal::CaptureStderr();
  const SoundBank bank = detail::load_sound_bank(sounds, GetParam());
  const std::string warnings = testing::internal::GetCapturedStderr();

  std::map<std::string, std::string> loaded;
  for (const auto& [key, sound] : bank) {
    loaded[key] = samples_of(sound);
  }
  ASSERT_EQ(test_support::keys_of(bank),
            (std::set<std::string>{"flip", "win", "game-intro", "error", "x", "y", "truncated"}))
      << warnings;
  EXPECT_TRUE(loaded == expected);  // not printed: megabytes of samples
  // Equal as a whole string, so the warnings must also come in listing order, however the threads
  // finish.
  EXPECT_EQ(warnings, expected_warnings);
  // If neither loader warned, the comparison above would hold with two empty strings; this makes
  // sure that the junk was reported.
  for (const char* junk : {"junk.ogg", "empty.wav", "riff.wav", "cut-short.ogg"}) {
    EXPECT_NE(warnings.find(junk), std::string::npos) << warnings;
  }
}

// One thread, two, and eight.
INSTANTIATE_TEST_SUITE_P(Threads, ParallelBankTest, testing::Values(1U, 2U, 8U));

// Decoding without SDL_mixer gives the very samples its own loader gives: the
// shipped sounds, and Vorbis and WAV at every usual rate, mono and stereo.
TEST_F(SoundDirectoryTest, DecodedSamplesAreSdlMixersOwn) {
  tone("mono-22050.wav", 0.3);
  std::vector<fs::path> files{sounds / "mono-22050.wav"};
  for (const char* name : {"flip.ogg", "win.ogg", "game-intro.ogg", "music_menu.ogg"}) {
    files.push_back(test_support::shipped_sound(name));
  }
  // Three rates, two channel counts and two formats make twelve files. With the tone and the four
  // shipped sounds before them and the long file after them, eighteen are compared.
  for (const std::uint32_t rate : {22050U, 44100U, 48000U}) {
    for (const std::uint32_t channels : {1U, 2U}) {
      const std::string name = std::to_string(rate) + "-" + std::to_string(channels);
      files.push_back(sounds / (name + ".ogg"));
      bench::write_ogg_tone(files.back(), 1.3, 440.0, static_cast<int>(rate),
                            static_cast<int>(channels));
      files.push_back(sounds / (name + ".wav"));
      test_support::write_tone_wav(files.back(), 1.3, 440.0, rate, channels);
    }
  }
  // Over a MiB of samples, converted in pieces: the same samples where the
  // rate stays.
  files.push_back(sounds / "long-44100-1.wav");
  // 13 s at 44100 Hz are 573,300 samples; at two bytes each that is 1,146,600 bytes, above the
  // 1,048,576 of a MiB.
  test_support::write_tone_wav(files.back(), 13.0, 440.0, 44100, 1);
  for (const auto& file : files) {
    const auto decoded = platform::decode_sound(file.string());
    // An assertion, since the result is dereferenced below.
    ASSERT_TRUE(decoded) << file;
    // SDL_mixer's own loader converts to the format of the open mixer, so this needs the mixer
    // that the fixture opened. The caller owns the chunk.
    Mix_Chunk* own = Mix_LoadWAV(file.c_str());
    ASSERT_NE(own, nullptr) << Mix_GetError();
    // Compared as a plain bool, so a failure prints the two lengths instead of the samples.
    EXPECT_TRUE(samples_of(*decoded) == samples_of(*own))
        << file << ": " << (*decoded)->alen << " bytes decoded, " << own->alen << " from SDL_mixer";
    Mix_FreeChunk(own);
  }
}

TEST_F(SoundDirectoryTest, SoundLengthComesFromTheSampleData) {
  tone("half.wav", 0.5);
  const auto sound = platform::load_sound((sounds / "half.wav").string());
  EXPECT_NEAR(platform::sound_length_seconds(sound), 0.5, 0.005);
}

TEST_F(SoundDirectoryTest, EachPlayTakesAFreeChannelUntilAllThirtyTwoAreBusy) {
  // Five seconds, so that no channel becomes free again while the loop fills them.
  tone("long.wav", 5.0);
  const auto sound = platform::load_sound((sounds / "long.wav").string());

  std::set<int> channels;
  for (int play = 0; play < platform::channel_count; ++play) {
    const int channel = platform::play_sound(sound);
    ASSERT_GE(channel, 0) << "play " << play;
    ASSERT_LT(channel, platform::channel_count);
    channels.insert(channel);
  }

  // A set holds each number once, so 32 entries mean that no channel was handed out twice.
  EXPECT_EQ(channels.size(), 32U);
  // With every channel busy a further play is refused with -1; no playing sound is cut off for it.
  EXPECT_EQ(platform::play_sound(sound), -1);
}

// ---- Cut scenes and random sounds ----------------------------------------------------

// A bank of tones: "short" 0.2 s, "scene" 0.5 s, "long" 5 s.
class BankTest : public SoundDirectoryTest {
 protected:
  // The tones must be on disk before the bank is loaded, as the loader reads the directory just
  // once here.
  void SetUp() override {
    SoundDirectoryTest::SetUp();
    tone("short.wav", 0.2);
    tone("scene.wav", 0.5);
    tone("long.wav", 5.0);
    bank = detail::load_sound_bank(sounds);
  }

  SoundBank bank;
};

// Hands the cut scene `arrivals` one group per look, noting at each look the
// sounds playing, which are left to play on.
std::shared_ptr<test_support::SoundLog> watch_scene(const SoundBank& bank,
                                                    test_support::Arrivals arrivals = {}) {
  return test_support::script_with_sound_log(std::move(arrivals), bank, AfterNote::leave).log;
}

using CutSceneTest = BankTest;

TEST_F(CutSceneTest, PlaysOnChannelZeroUntilTheSoundEnds) {
  // Occupies channel 0, so that the first note can show that the scene stopped what was playing
  // there.
  ASSERT_EQ(platform::play_sound(bank.at("short"), 0), 0);
  const auto watch = watch_scene(bank);

  lib::cut_scene(bank, "scene");

  // The sound before it was stopped; the scene played alone, looking for
  // keys, until it ended by itself.
  ASSERT_FALSE(watch->playing.empty());
  EXPECT_EQ(watch->playing.front(), "scene");
  // More than one note with the scene in it means that it kept looking for keys while it played.
  EXPECT_GT(std::ranges::count(watch->playing, "scene"), 1);
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
}

TEST_F(CutSceneTest, KeysQueuedBeforeTheSceneAreDiscarded) {
  const auto [script, watch] = test_support::script_with_sound_log({}, bank, AfterNote::leave);
  // Both keys would skip a scene if they arrived during it, so a scene that did not empty the
  // queue first would be cut short.
  script->queue = {press(Key::enter), press(Key::escape)};

  lib::cut_scene(bank, "scene");

  EXPECT_EQ(script->discarded, 2);
  // Not skipped: it went on looking for keys while it played.
  EXPECT_GT(std::ranges::count(watch->playing, "scene"), 1);
}

struct SkipCase {
  const char* name;
  Key key;
};

class CutSceneSkipTest : public CutSceneTest, public ::testing::WithParamInterface<SkipCase> {};

// The scene lasts five seconds, so it cannot have ended by itself within a single look.
TEST_P(CutSceneSkipTest, KeyStopsTheSceneAtOnce) {
  const auto watch = watch_scene(bank, {{press(GetParam().key)}});

  lib::cut_scene(bank, "long");

  // The key came at the first look, and the scene looked for no other.
  EXPECT_EQ(watch->playing, std::vector<std::string>{"long"});
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
}

INSTANTIATE_TEST_SUITE_P(SkipKeys, CutSceneSkipTest,
                         ::testing::Values(SkipCase{"Escape", Key::escape},
                                           SkipCase{"Enter", Key::enter},
                                           SkipCase{"Space", Key::space}),
                         test_support::case_name<SkipCase>);

TEST_F(CutSceneTest, OtherEventsAreConsumedWithoutEffect) {
  // One event for each look. The sixth names Escape but is not a key press, so it must not end the
  // scene; only the seventh, a real press, does.
  const auto watch = watch_scene(bank, {
                                           {press(Key::up)},
                                           {press(Key::other)},
                                           {press(Key::c)},
                                           {press(Key::digit_1)},
                                           {test_support::non_key_event()},
                                           {Event{.key_press = false, .key = Key::escape}},
                                           {press(Key::escape)},
                                       });

  lib::cut_scene(bank, "long");

  // Six events went by with the scene playing; the Escape press ended it.
  EXPECT_EQ(watch->playing, std::vector<std::string>(7, "long"));
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
}

TEST_F(CutSceneTest, UnknownNameReturnsWithoutTouchingTheChannels) {
  // Channel 5 is kept busy to show that a scene with an unknown name stops nothing.
  ASSERT_EQ(platform::play_sound(bank.at("long"), 5), 5);
  const auto watch = watch_scene(bank);

  lib::cut_scene(bank, "missing");

  EXPECT_TRUE(watch->playing.empty()) << "the scene looked for keys";
  EXPECT_EQ(test_support::sound_on_channel(bank, 5), "long");
}

class CutSceneMusicTest : public CutSceneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CutSceneMusicTest, MusicIsLeftAsItWas) {
  const bool paused = GetParam();
  // Five seconds of music outlast the 0.2 s scene, so the music cannot have run out before the
  // checks.
  test_support::write_tone_wav(scratch.path / "music.wav", 5.0, 220.0);
  ASSERT_TRUE(platform::start_music((scratch.path / "music.wav").string(), 64));
  if (paused) {
    platform::pause_music();
  }

  lib::cut_scene(bank, "short");

  EXPECT_TRUE(platform::music_started());
  // Checked along with music_started(), since a scene that paused the music and failed to resume
  // it would still leave it started.
  EXPECT_EQ(platform::music_paused(), paused);
}

INSTANTIATE_TEST_SUITE_P(Music, CutSceneMusicTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Becomes the last part of the test name, in place of the parameter's
                           // number.
                           return info.param ? "Paused" : "Playing";
                         });

// A bank of 0.5 s tones named "axb2" and "zzz".
class PlayRandomTest : public SoundDirectoryTest {
 protected:
  void SetUp() override {
    SoundDirectoryTest::SetUp();
    tone("axb2.wav", 0.5);
    tone("zzz.wav", 0.5);
    bank = detail::load_sound_bank(sounds);
  }

  SoundBank bank;
};

// An empty `played` means that no name matches and nothing may sound.
struct PatternCase {
  const char* name;
  std::string pattern;
  std::vector<std::string> played;
};

class PlayRandomPatternTest : public PlayRandomTest,
                              public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PlayRandomPatternTest, PlaysOnlyANameMatchingFromItsStart) {
  lib::play_random(bank, GetParam().pattern);
  EXPECT_EQ(test_support::playing_sounds(bank), GetParam().played);
}

// A match has to begin at the first character but need not reach the last: "a.b" covers "axb" and
// leaves the 2. "b" and "xb" do occur inside "axb2", so a search at any position would play it.
INSTANTIATE_TEST_SUITE_P(Patterns, PlayRandomPatternTest,
                         ::testing::Values(PatternCase{"DotMatchesAnyCharacter", "a.b", {"axb2"}},
                                           PatternCase{"EveryAlternativeFromTheStart", "q|b", {}},
                                           PatternCase{"NotFromTheStart", "xb", {}},
                                           PatternCase{"NoMatch", "nothing", {}}),
                         test_support::case_name<PatternCase>);

TEST_F(PlayRandomTest, PauseWaitsForTheSoundsLength) {
  // The third argument asks for the wait. The fake records the sleep instead of sleeping, so the
  // sound is still playing at the last check.
  lib::play_random(bank, "axb", true);

  ASSERT_EQ(fakes.sleeps.size(), 1U);
  EXPECT_NEAR(fakes.sleeps.front(), 0.5, 0.005);
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>{"axb2"});
}

TEST_F(PlayRandomTest, WithoutPauseReturnsAtOnce) {
  lib::play_random(bank, "axb");

  EXPECT_TRUE(fakes.sleeps.empty());
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>{"axb2"});
}

TEST_F(PlayRandomTest, InterruptPlaysTheSoundAsACutScene) {
  // Channel 0 is busy, so only a cut scene puts the chosen sound there.
  ASSERT_EQ(platform::play_sound(bank.at("zzz"), 0), 0);
  const auto [script, watch] = test_support::script_with_sound_log({}, bank, AfterNote::leave);
  // This Enter is waiting before the scene starts. It must be discarded and not skip the sound,
  // which the checks below confirm.
  script->queue = {press(Key::enter)};

  // No pause, but interrupt: the fourth argument sends the chosen sound through the cut scene.
  lib::play_random(bank, "axb", false, true);

  EXPECT_EQ(script->discarded, 1);
  ASSERT_FALSE(watch->playing.empty());
  // The note holds "axb2" alone, so the "zzz" on channel 0 was stopped.
  EXPECT_EQ(watch->playing.front(), "axb2");
  EXPECT_GT(std::ranges::count(watch->playing, "axb2"), 1) << "returned before the sound ended";
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
}

// ---- Shutting down ----------------------------------------------------------------

static_assert(!std::is_base_of_v<std::exception, lib::ExitRequest>,
              "an ordinary handler must not swallow the exit request");

using ExitGameTest = SoundDirectoryTest;  // its fakes put speech back afterwards

TEST_F(ExitGameTest, ClosesSpeechStopsMusicShutsSdlDownAndThrowsStatusZero) {
  // Shared, because the closures are copied into the provider and must all count in the same place
  // as the test.
  auto closes = std::make_shared<int>(0);
  ASSERT_TRUE(detail::choose_speech_provider({{lib::SpeechProvider::speech_dispatcher, [closes] {
                                                 return std::optional<platform::SpeechBackend>{
                                                     {.say = [](const std::string&, bool) {},
                                                      .say_and_wait = {},
                                                      .close = [closes] { ++*closes; },
                                                      .mute = {}}};
                                               }}}));
  tone("music.wav", 5.0);
  ASSERT_TRUE(platform::start_music((sounds / "music.wav").string(), 64));

  // Stays empty if exit_game() returns without throwing, and an empty optional is not equal to 0,
  // so the check below fails then too.
  std::optional<int> status;
  try {
    lib::exit_game();
  } catch (const lib::ExitRequest& request) {
    status = request.status;
  }

  EXPECT_EQ(status, 0);
  EXPECT_EQ(*closes, 1);
  EXPECT_FALSE(platform::music_started());
  // An argument of 0 asks for every initialised subsystem, so a result of 0 means that none is
  // left.
  EXPECT_EQ(SDL_WasInit(0), 0U);
}

// ---- Starting up ------------------------------------------------------------------

// A game directory and a configuration home in a scratch directory. Start-up
// opens SDL and the mixer itself; exit_game() closes them after each test.
class InitializeGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument of 0 keeps a driver that is already set in the environment. Otherwise the
    // dummy drivers let the tests run without a display or a sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    fs::create_directories(game);
    // Start-up looks for "sounds" in the working directory, so the tests run inside the game
    // directory.
    workingDirectory.emplace(game);
  }

  void TearDown() override {
    // exit_game() leaves by throwing, so the request has to be caught here. This runs after the
    // failed start as well.
    try {
      lib::exit_game();
    } catch (const lib::ExitRequest& request) {
      EXPECT_EQ(request.status, 0);
    }
    // Ends the stay in the game directory while that directory still exists; the scratch directory
    // goes later, with the members.
    workingDirectory.reset();
  }

  // Creates the sounds directory on first use. A test that never calls this therefore starts up
  // without one.
  void tone(const std::string& name, double seconds) {
    fs::create_directories(game / "sounds");
    test_support::write_tone_wav(game / "sounds" / name, seconds);
  }

  test_support::ScratchDirectory scratch;
  fs::path configHome = scratch.path / "config";
  fs::path game = scratch.path / "game";
  // The directory expected for the name "Pivotrix": the name in lower case with "config" after it.
  fs::path gameDirectory = configHome / "orvelle-games" / "pivotrixconfig";
  // Points the settings into the scratch directory, so a test neither reads nor changes the user's
  // own. It takes its value from configHome, which must be declared before it.
  test_support::EnvironmentVariable configHomeVariable{"XDG_CONFIG_HOME", configHome.string()};
  std::optional<test_support::WorkingDirectory> workingDirectory;
  test_support::Fakes fakes;
};

TEST_F(InitializeGuiTest, SetsUpSettingsLoadsTheBankAndWaitsForTheIntro) {
  tone("game-intro.wav", 0.3);
  tone("flip.wav", 0.1);
  tone("win.ogg", 0.1);

  const SoundBank bank = lib::initialize_gui("Pivotrix");

  EXPECT_EQ(test_support::keys_of(bank), (std::set<std::string>{"flip", "game-intro", "win"}));
  EXPECT_TRUE(fs::is_directory(gameDirectory));
  EXPECT_EQ(fs::path(lib::game_path()), gameDirectory);
  EXPECT_EQ(fs::path(lib::global_path()), configHome / "orvelle-games" / "config");
  // The name keeps its capital; only the directory name is in lower case.
  EXPECT_EQ(lib::game_name(), "Pivotrix");
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>{"game-intro"});
  ASSERT_EQ(fakes.sleeps.size(), 1U);
  // Start-up sleeps once, for the 0.3 s of the intro. The sleep is only recorded, which is why the
  // intro is still playing above.
  EXPECT_NEAR(fakes.sleeps.front(), 0.3, 0.005);
}

TEST_F(InitializeGuiTest, PlaysTheIntroThatTheBankKeeps) {
  // Which of these the listing gives last depends on the file system; the
  // intro played must be the one the bank ends with either way.
  tone("game-intro.wav", 0.2);
  // Twice as long as the other intro, so waiting for the wrong one would miss the tolerance below
  // by far.
  tone("game-intro.WAV", 0.4);
  test_support::write_file(game / "sounds" / "game-intro.ogg", "these bytes are no audio at all");
  tone("flip.wav", 0.1);

  const SoundBank bank = lib::initialize_gui("Pivotrix");

  EXPECT_EQ(test_support::keys_of(bank), (std::set<std::string>{"flip", "game-intro"}));
  EXPECT_EQ(test_support::playing_sounds(bank), std::vector<std::string>{"game-intro"});
  ASSERT_EQ(fakes.sleeps.size(), 1U);
  // Compared with the sound in the bank rather than a fixed number, since either length can be the
  // right one.
  EXPECT_NEAR(fakes.sleeps.front(), platform::sound_length_seconds(bank.at("game-intro")), 0.005);
}

// Start-up names an empty Compose table for SDL's start only; the player's
// own setting, or its absence, must reach the programs the game starts.
struct ComposeCase {
  // An empty `setting` means that the variable is not set at all, which is not the same as set to
  // an empty string.
  std::string name;
  std::optional<std::string> setting;
};

class ComposeSettingTest : public InitializeGuiTest,
                           public testing::WithParamInterface<ComposeCase> {};

TEST_P(ComposeSettingTest, IsLeftAsItWas) {
  tone("flip.wav", 0.1);
  // Must be in place before start-up and last until after the check, hence a named guard for the
  // whole test.
  const test_support::EnvironmentVariable compose{"XCOMPOSEFILE", GetParam().setting};

  lib::initialize_gui("Pivotrix");

  const char* after = std::getenv("XCOMPOSEFILE");
  // getenv() gives null for an unset variable, and a string must not be built from null, so that
  // case becomes nullopt first.
  EXPECT_EQ(after != nullptr ? std::optional<std::string>(after) : std::nullopt,
            GetParam().setting);
}

INSTANTIATE_TEST_SUITE_P(Settings, ComposeSettingTest,
                         testing::Values(ComposeCase{"Set", "/home/player/.XCompose"},
                                         ComposeCase{"Unset", std::nullopt}),
                         test_support::case_name<ComposeCase>);

TEST_F(InitializeGuiTest, KeepsAnExistingSettingsDirectory) {
  tone("flip.wav", 0.1);
  fs::create_directories(gameDirectory);
  // Written before start-up, so reading "4" back shows that the existing settings file was neither
  // replaced nor emptied. Values come back as text.
  test_support::write_file(gameDirectory / "config", "[game]\nlevel = 4\n");

  lib::initialize_gui("Pivotrix");

  EXPECT_TRUE(fs::is_directory(gameDirectory));
  EXPECT_EQ(lib::read_config("game", "level"), "4");
}

TEST_F(InitializeGuiTest, WithoutAnIntroStartsWithoutWaiting) {
  // A three-second sound that is not the intro: if start-up took any sound for one, a sleep would
  // be recorded.
  tone("win.wav", 3.0);

  const SoundBank bank = lib::initialize_gui("Pivotrix");

  EXPECT_EQ(test_support::keys_of(bank), std::set<std::string>{"win"});
  EXPECT_TRUE(test_support::playing_sounds(bank).empty());
  EXPECT_TRUE(fakes.sleeps.empty());
}

TEST_F(InitializeGuiTest, MissingSoundsDirectoryIsAnErrorNamingIt) {
  try {
    // No tone() call comes before this, so the game directory has no "sounds" in it.
    lib::initialize_gui("Pivotrix");
    FAIL() << "start-up succeeded without a sounds directory";
  } catch (const std::runtime_error& error) {
    // The message must name the directory, so that the player can tell what is lacking.
    EXPECT_NE(std::string(error.what()).find("sounds"), std::string::npos) << error.what();
  }
}

}  // namespace
