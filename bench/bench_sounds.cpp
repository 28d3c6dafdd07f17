// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_sounds.hpp"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

// Synthesises sine tones, encodes them as Ogg Vorbis and fills a directory with them. Samples pass
// in blocks through the Vorbis analysis, which yields packets; these enter an Ogg stream, whose
// pages write_pages moves to disk. The header packets have to come before any audio, and a
// zero-length write has to close it.
constexpr int frames_per_block = 4096;

// Without `flush`, a page comes out only once libogg has gathered enough data for it; with it,
// whatever is pending goes out as a shorter page.
void write_pages(ogg_stream_state& stream, std::ofstream& out, bool flush) {
  ogg_page page;
  while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0) {
    out.write(reinterpret_cast<const char*>(page.header), page.header_len);
    out.write(reinterpret_cast<const char*>(page.body), page.body_len);
  }
}

}  // namespace

void write_ogg_tone(const std::filesystem::path& path, double seconds, double frequency, int rate,
                    int channels) {
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.3F) != 0) {
    throw std::runtime_error("the Vorbis encoder refused its settings");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // The mask keeps 31 bits, so the stream's serial number is never negative as an int.
  ogg_stream_init(&stream, static_cast<int>(std::hash<std::string>{}(path.string()) & 0x7fffffff));

  ogg_packet header;
  ogg_packet headerComment;
  ogg_packet headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  // Flushed so that the audio starts on a fresh page, as Vorbis in Ogg requires.
  write_pages(stream, out, true);

  const long total = std::lround(seconds * rate);
  // `<=` gives one extra pass to signal the end. For 44100 frames: ten blocks of 4096, one of
  // 3140, then a pass with 0 frames that lifts `written` past `total`.
  for (long written = 0; written <= total;) {
    const long frames = std::min<long>(frames_per_block, total - written);
    if (frames > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(frames));
      for (long frame = 0; frame < frames; ++frame) {
        // Counted from the start of the tone, so the wave runs on unbroken between blocks.
        const double t = static_cast<double>(written + frame) / rate;
        const auto sample =
            static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * frequency * t));
        for (int channel = 0; channel < channels; ++channel) {
          buffer[channel][frame] = sample / static_cast<float>(channel + 1);
        }
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(frames));
      written += frames;
    } else {
      vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
      ++written;
    }
    // One write may complete no block or several, so this drains them all.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        write_pages(stream, out, false);
      }
    }
  }
  write_pages(stream, out, true);

  // Users go before what they point to: the block before the analysis state, `info` last.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
}

void make_bench_sounds(const std::filesystem::path& directory, int count) {
  std::filesystem::create_directories(directory);
  for (int n = 0; n < count; ++n) {
    const auto path = directory / ("bench-" + std::to_string(n) + ".ogg");
    if (std::filesystem::exists(path)) {
      continue;
    }
    // Written aside and renamed, so an interrupted run leaves no half file
    // (and a name that is no sound's).
    const auto partial = directory / ("bench-" + std::to_string(n) + ".partial");
    // For n = 7: 3 s at 290 Hz.
    write_ogg_tone(partial, 1.0 + n % 5, 220.0 + 10.0 * (n % 40));
    std::filesystem::rename(partial, path);
  }
}

}  // namespace bench
