// The engine's audio splice against FFmpeg's own filters on the same samples: trimmed
// pieces with `afade` hsin edges or joined by `acrossfade` without overlap.
#include "video/keep_range/pcm_splicer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>

#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

constexpr std::uint32_t kSpliceRate = 48000;

std::vector<std::int16_t> samples_of(const std::string& bytes) {
  std::vector<std::int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

AudioLayout stereo_s16() {
  AudioLayout layout;
  layout.sample_rate = kSpliceRate;
  layout.channels = 2;
  layout.channel_layout = "stereo";
  layout.format = PcmFormat::s16;
  return layout;
}

// One second of two different tones, as raw interleaved 16-bit stereo.
std::string source_bytes() {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                  "aevalsrc=0.6*sin(2*PI*440*t)|0.5*sin(2*PI*660*t):s=48000:d=1", "-f", "s16le", "-c:a",
                  "pcm_s16le", "-"};
  return testing::run_blocking(command).stdout_bytes;
}

// The same cut as FFmpeg's filters make it from the same bytes.
std::string ffmpeg_cut(const std::filesystem::path& raw, const std::string& graph) {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin", "-v", "error", "-f", "s16le", "-ar", "48000", "-ch_layout", "stereo",
                  "-i", raw.string(), "-filter_complex", graph, "-map", "[out]", "-f", "s16le", "-c:a", "pcm_s16le",
                  "-"};
  const auto ran = testing::run_blocking(command);
  EXPECT_TRUE(ran.exit.success()) << ran.stderr_lines.kept_text();
  return ran.stdout_bytes;
}

std::string trimmed(std::size_t index, const ClipRange& range, const std::string& fades) {
  return "[0:a]atrim=start=" + ffmpeg_seconds(range.start_seconds) + ":end=" + ffmpeg_seconds(range.end_seconds) +
         ",asetpts=PTS-STARTPTS" + fades + "[a" + std::to_string(index) + "]";
}

std::string edge_fade_graph(const std::vector<ClipRange>& ranges, double fade) {
  std::string graph;
  std::string labels;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const double length = ranges[i].end_seconds - ranges[i].start_seconds;
    const double d = std::min(fade, length / 2);
    const std::string fades = d > 0 ? ",afade=t=in:st=0:d=" + ffmpeg_seconds(d) + ":curve=hsin,afade=t=out:st=" +
                                          ffmpeg_seconds(length - d) + ":d=" + ffmpeg_seconds(d) + ":curve=hsin"
                                    : "";
    graph += trimmed(i, ranges[i], fades) + ";";
    labels += "[a" + std::to_string(i) + "]";
  }
  return graph + labels + "concat=n=" + std::to_string(ranges.size()) + ":v=0:a=1[out]";
}

std::string crossfade_graph(const std::vector<ClipRange>& ranges, const std::vector<double>& crossfades) {
  std::string graph;
  for (std::size_t i = 0; i < ranges.size(); ++i) graph += trimmed(i, ranges[i], "") + ";";
  std::string running = "a0";
  for (std::size_t j = 1; j < ranges.size(); ++j) {
    const std::string next = "x" + std::to_string(j);
    graph += "[" + running + "][a" + std::to_string(j) + "]acrossfade=d=" + ffmpeg_seconds(crossfades[j - 1]) +
             ":o=0:c1=tri:c2=tri[" + next + "];";
    running = next;
  }
  return graph + "[" + running + "]anull[out]";
}

// Fed in chunks that split samples and frames, as a pipe hands them over; silence makes up
// for a short source as far as `fill_frames` (everything by default).
std::string spliced(const std::string& source, std::vector<AudioPiece> pieces, std::size_t chunk,
                    std::int64_t fill_frames = std::numeric_limits<std::int64_t>::max()) {
  PcmSplicer splicer(std::move(pieces), stereo_s16(), fill_frames);
  std::string out;
  for (std::size_t at = 0; at < source.size(); at += chunk) {
    splicer.consume(std::span<const char>(source.data() + at, std::min(chunk, source.size() - at)), out);
  }
  // The silence owed after the source ends comes out a little at a time.
  constexpr std::size_t kEndingPiece = 4096;
  std::size_t before = out.size();
  while (splicer.finish(out, kEndingPiece)) {
    EXPECT_LE(out.size() - before, kEndingPiece);
    before = out.size();
  }
  EXPECT_TRUE(splicer.done());
  return out;
}

void expect_same_samples(const std::string& ours, const std::string& theirs, const char* name) {
  const auto a = samples_of(ours);
  const auto b = samples_of(theirs);
  ASSERT_EQ(a.size(), b.size()) << name;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  // FFmpeg truncates a faded 16-bit sample where the engine rounds it.
  EXPECT_LE(worst, 1) << name;
}

TEST(PcmSplicerTest, CutsAndFadesAsFfmpegsOwnFiltersDo) {
  testing::TempWorkspace workspace;
  const std::string source = source_bytes();
  ASSERT_EQ(source.size(), kSpliceRate * 4u);
  const auto raw = workspace.path("source.raw");
  std::ofstream(raw, std::ios::binary) << source;

  // Every edge on a whole sample, so FFmpeg's trim and the engine's agree on where pieces start.
  const std::vector<ClipRange> ranges = {{0.1, 0.3}, {0.4, 0.41}, {0.41, 0.6}, {0.75, 1.0}};
  for (const double fade : {0.0, 0.02, 0.2}) {
    const auto pieces = plan_audio_pieces(ranges, edge_fades(ranges, fade), FadeShape::edge_hsin, kSpliceRate);
    const auto name = "edge fades of " + std::to_string(fade);
    expect_same_samples(spliced(source, pieces, 7), ffmpeg_cut(raw, edge_fade_graph(ranges, fade)), name.c_str());
  }

  const std::vector<ClipRange> apart = {{0.1, 0.3}, {0.4, 0.6}, {0.75, 1.0}};
  const std::vector<double> crossfades = {0.05, 0.02};
  const auto pieces = plan_audio_pieces(apart, join_fades(crossfades), FadeShape::join_linear, kSpliceRate);
  expect_same_samples(spliced(source, pieces, 4093), ffmpeg_cut(raw, crossfade_graph(apart, crossfades)),
                      "crossfaded joins");
}

TEST(PcmSplicerTest, PiecesFollowTheOutputClockAndAShortSourceEndsInSilence) {
  // Three pieces of a third of a sample each would lose a sample apiece if each were rounded
  // alone; rounded where they end on the output they add up.
  const double third = 1.0 / 3 / kSpliceRate;
  const std::vector<ClipRange> thirds = {{0, 100 * third}, {1, 1 + 100 * third}, {2, 2 + 100 * third}};
  const auto pieces = plan_audio_pieces(thirds, {}, FadeShape::edge_hsin, kSpliceRate);
  std::int64_t total = 0;
  for (const auto& piece : pieces) total += piece.length;
  EXPECT_EQ(total, 100);
  // Touching ranges never read a sample twice.
  const auto touching = plan_audio_pieces(std::vector<ClipRange>{{0, 0.5 + 0.4 / kSpliceRate}, {0.5 + 0.4 / kSpliceRate, 1}},
                                          {}, FadeShape::edge_hsin, kSpliceRate);
  EXPECT_EQ(touching[1].source_start, touching[0].source_start + touching[0].length);

  // A source that stops half-way through the second piece, 4800 frames into the joined
  // audio: silence makes up for it as far as the picture goes, and no further.
  const std::string source = source_bytes().substr(0, kSpliceRate * 4u / 2);
  const auto halves = plan_audio_pieces(std::vector<ClipRange>{{0.25, 0.3}, {0.45, 0.75}}, {}, FadeShape::edge_hsin,
                                        kSpliceRate);
  const struct {
    const char* name;
    std::int64_t fill_frames;
    std::size_t frames;
  } cases[] = {
      {"the picture spans both pieces", 16800, 16800},
      {"the picture ends inside the silence", 7200, 7200},
      {"the picture ends before the sound does", 2880, 4800},
  };
  for (const auto& c : cases) {
    const auto cut = spliced(source, halves, 65536, c.fill_frames);
    const auto samples = samples_of(cut);
    ASSERT_EQ(samples.size(), 2 * c.frames) << c.name;
    EXPECT_EQ(cut.substr(0, 2400 * 4), source.substr(12000 * 4, 2400 * 4)) << c.name;
    EXPECT_EQ(cut.substr(2400 * 4, 2400 * 4), source.substr(21600 * 4, 2400 * 4)) << c.name;
    EXPECT_TRUE(std::all_of(samples.begin() + 2 * 4800, samples.end(), [](std::int16_t s) { return s == 0; }))
        << c.name;
  }
}

}  // namespace
}  // namespace zuvo
