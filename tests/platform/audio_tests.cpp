// SPDX-License-Identifier: GPL-3.0-or-later
// The mixer: decoding sounds without SDL_mixer, their length and the channels
// they play on.
#include <SDL_mixer.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "bench_sounds.hpp"

namespace {

namespace platform = liborvellegames::platform;
namespace fs = std::filesystem;
using test_support::samples_of;
using test_support::SoundDirectoryTest;

// Decoding without SDL_mixer gives the very samples its own loader gives: the
// shipped sounds, and Vorbis and WAV at every usual rate, mono and stereo.
TEST_F(SoundDirectoryTest, DecodedSamplesAreSdlMixersOwn) {
  tone("mono-22050.wav", 0.3);
  std::vector<fs::path> files{sounds / "mono-22050.wav"};
  for (const char* name : {"flip.ogg", "win.ogg", "game-intro.ogg", "music_menu.ogg"}) {
    files.push_back(test_support::shipped_sound(name));
  }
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
  test_support::write_tone_wav(files.back(), 13.0, 440.0, 44100, 1);
  for (const auto& file : files) {
    const auto decoded = platform::decode_sound(file.string());
    ASSERT_TRUE(decoded) << file;
    Mix_Chunk* own = Mix_LoadWAV(file.string().c_str());
    ASSERT_NE(own, nullptr) << Mix_GetError();
    EXPECT_TRUE(samples_of(*decoded) == samples_of(*own))
        << file << ": " << (*decoded)->chunk->alen << " bytes decoded, " << own->alen
        << " from SDL_mixer";
    Mix_FreeChunk(own);
  }
}

TEST_F(SoundDirectoryTest, SoundLengthComesFromTheSampleData) {
  tone("half.wav", 0.5);
  const auto sound = platform::load_sound((sounds / "half.wav").string());
  EXPECT_NEAR(platform::sound_length_seconds(sound), 0.5, 0.005);
}

// A file that cannot be opened (gone, or unreadable) is reported as one, not
// as a failure inside the decoder.
TEST_F(SoundDirectoryTest, AFileThatCannotBeOpenedIsReportedAsSuch) {
  try {
    platform::load_sound((sounds / "gone.wav").string());
    FAIL() << "a missing file loaded";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("open"), std::string::npos) << error.what();
  }
}

TEST_F(SoundDirectoryTest, EachPlayTakesAFreeChannelUntilAllThirtyTwoAreBusy) {
  tone("long.wav", 5.0);
  const auto sound = platform::load_sound((sounds / "long.wav").string());

  std::set<int> channels;
  for (int play = 0; play < platform::channel_count; ++play) {
    const int channel = platform::play_sound(sound);
    ASSERT_GE(channel, 0) << "play " << play;
    ASSERT_LT(channel, platform::channel_count);
    channels.insert(channel);
  }

  EXPECT_EQ(channels.size(), 32U);
  EXPECT_EQ(platform::play_sound(sound), -1);
}

}  // namespace
