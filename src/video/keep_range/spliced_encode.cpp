/*
 * Runs the one encode of a cut, on its own or with the input's sound piped into it. With a splice,
 * a second ffmpeg decodes the sound to raw samples, a relay passes them through a PcmSplicer, and
 * the result goes to the encoder's stdin. The input may be read from several seeks joined into one
 * stream, so the pieces are first moved from the file's clock to that stream's. The decoder's
 * arguments, the moved pieces and the encoder's input arguments rest on the same layout and reads
 * and must change together.
 */
#include "video/keep_range/spliced_encode.h"

#include <algorithm>

#include "video/child_runs/timed_child.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/log_level.h"
#include "video/ffmpeg/sound_placement.h"
#include "video/keep_range/pcm_splicer.h"

namespace zuvo {
namespace {

// The decoder stops this long after the last piece, so a rounding of its own never
// shortens the audio.
constexpr double kDecodeMarginSeconds = 1.0;

class SplicerRelay final : public platform::StreamRelay {
 public:
  explicit SplicerRelay(PcmSplicer splicer) : splicer_(std::move(splicer)) {}
  void relay(std::span<const char> bytes, std::string& out) override { splicer_.consume(bytes, out); }
  bool finish(std::string& out, std::size_t max_bytes) override { return splicer_.finish(out, max_bytes); }

 private:
  PcmSplicer splicer_;
};

// An ok result only says that the encoder ran: a non-zero exit stays in the output for the caller
// to check.
Task<Result<SplicedEncode>> encode_alone(std::shared_ptr<PerformanceReport> report, PerformanceStage stage,
                                         platform::ChildCommand encoder) {
  auto running = run_timed_child(std::move(report), stage, std::move(encoder));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  co_return SplicedEncode{std::move(ran).value(), ok_status()};
}

Task<Result<SplicedEncode>> encode_spliced(std::shared_ptr<PerformanceReport> report, PerformanceStage stage,
                                           platform::ChildCommand encoder, platform::ChildCommand decoder,
                                           AudioSplice splice) {
  // The relay lives in this coroutine's frame, so it outlasts the pipeline that is awaited below.
  SplicerRelay relay(PcmSplicer(pieces_as_decoded(splice), splice.layout, splice.fill_frames));
  auto running = run_timed_pipeline(std::move(report), PerformanceStage::audio_extraction, std::move(decoder), stage,
                                    std::move(encoder), relay);
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  SplicedEncode out{std::move(ran->sink.output), ok_status()};
  // An encoder that ended before its audio did stopped the decoder; only its own exit
  // counts. A decoder that failed stopped the encoder, and is the reason.
  if (ran->sink_stopped || (!ran->sink_closed_early && !ran->source.output.exit.success())) {
    // Kept beside the encoder's output instead of returned as the error, so the caller still sees
    // how the encode itself ended.
    out.audio = Error("ffmpeg could not decode the input's audio: " + stderr_excerpt(ran->source.output.stderr_lines));
  }
  co_return out;
}

}  // namespace

// Raw samples carry no header, so these options must name the format and rate the decoder writes.
// They stand before "-i" because FFmpeg applies them to the input that follows.
std::vector<std::string> spliced_audio_input_args(const AudioLayout& layout) {
  std::vector<std::string> args = {"-f", std::string(pcm_muxer_name(layout.format)), "-ar",
                                   std::to_string(layout.sample_rate)};
  if (layout.channel_layout) {
    args.insert(args.end(), {"-ch_layout", *layout.channel_layout});
  } else {
    args.insert(args.end(), {"-ac", std::to_string(layout.channels)});
  }
  args.insert(args.end(), {"-i", "pipe:0"});
  return args;
}

namespace {

// An empty list becomes one read that covers every piece with a default seek, so the functions
// below need no case of their own for it.
std::vector<RangeRead> reads_of(const AudioSplice& splice) {
  if (!splice.reads.empty()) return splice.reads;
  return {RangeRead{{}, 0, splice.pieces.size()}};
}

// Widened before multiplying: 100000 s at 48000 Hz is 4.8 billion frames, more than 32 bits hold.
std::int64_t seek_frames(const RangeRead& read, const AudioLayout& layout) {
  return static_cast<std::int64_t>(read.seek.whole_seconds) * layout.sample_rate;
}

// How many samples a read gives: from its seek to its last piece's end.
std::int64_t read_frames(const AudioSplice& splice, const RangeRead& read) {
  // A read must hold at least one piece, and its last piece must be the one that ends latest.
  const AudioPiece& last = splice.pieces[read.end - 1];
  return std::max<std::int64_t>(0, last.source_start + last.length - seek_frames(read, splice.layout));
}

}  // namespace

std::vector<AudioPiece> pieces_as_decoded(const AudioSplice& splice) {
  std::vector<AudioPiece> pieces = splice.pieces;
  std::int64_t offset = 0;
  for (const RangeRead& read : reads_of(splice)) {
    for (std::size_t i = read.first; i < read.end; ++i) {
      // At 48000 Hz, if the first read gives 96000 frames and the second seeks to 10 s, a piece at
      // 504000 moves to 504000 + 96000 - 480000 = 120000.
      pieces[i].source_start += offset - seek_frames(read, splice.layout);
    }
    offset += read_frames(splice, read);
  }
  return pieces;
}

platform::ChildCommand audio_decode_command(const std::filesystem::path& ffmpeg, const AudioSplice& splice) {
  const auto reads = reads_of(splice);
  // If the pieces need 216000 frames at 48000 Hz, the decoder stops after 4.5 + 1 = 5.5 s.
  const double seconds = static_cast<double>(source_frames_needed(pieces_as_decoded(splice))) /
                             splice.layout.sample_rate +
                         kDecodeMarginSeconds;
  platform::ChildCommand command;
  command.program = ffmpeg;
  command.args = {"-hide_banner", "-nostdin"};
  append_ffmpeg_log_level(command.args, FfmpegLogLevel::info);
  for (const RangeRead& read : reads) {
    const auto seek = input_seek_args(read.seek);
    command.args.insert(command.args.end(), seek.begin(), seek.end());
    command.args.insert(command.args.end(), {"-i", splice.input_file.string()});
  }
  // A single read needs no trim, since the "-t" below already ends it.
  if (reads.size() == 1) {
    command.args.insert(command.args.end(), {"-map", "0:a:0", "-af", sound_placed_by_timestamps()});
  } else {
    // Every read but the last ends at its last piece, so the next one's samples follow
    // exactly where the pieces expect them.
    std::string graph;
    std::string joined;
    for (std::size_t k = 0; k < reads.size(); ++k) {
      const std::string label = "[read" + std::to_string(k) + "]";
      graph += "[" + std::to_string(k) + ":a:0]" + sound_placed_by_timestamps();
      // The same count moves the offset in pieces_as_decoded; if the two differed, every later
      // piece would be cut from the wrong samples.
      if (k + 1 < reads.size()) graph += ",atrim=end_sample=" + std::to_string(read_frames(splice, reads[k]));
      graph += label + ";";
      joined += label;
    }
    graph += joined + "concat=n=" + std::to_string(reads.size()) + ":v=0:a=1[audio]";
    command.args.insert(command.args.end(), {"-filter_complex", graph, "-map", "[audio]"});
  }
  // Placed after the inputs, "-t" limits the joined output and not each read.
  command.args.insert(command.args.end(),
                      {"-t", ffmpeg_seconds(seconds),
                       // The encoder reads the pipe as this layout, so a stream that changes
                       // rate or channels part-way is held to it rather than misread.
                       "-ar", std::to_string(splice.layout.sample_rate), "-ac", std::to_string(splice.layout.channels),
                       "-c:a", std::string(pcm_codec_name(splice.layout.format)), "-f",
                       std::string(pcm_muxer_name(splice.layout.format)), "pipe:1"});
  return command;
}

Task<Result<SplicedEncode>> run_spliced_encode(std::shared_ptr<PerformanceReport> report, PerformanceStage stage,
                                               platform::ChildCommand encoder, std::optional<AudioSplice> splice) {
  if (!splice) return encode_alone(std::move(report), stage, std::move(encoder));
  // Built before the encoder is moved away below, so both run the same ffmpeg program.
  platform::ChildCommand decoder = audio_decode_command(encoder.program, *splice);
  return encode_spliced(std::move(report), stage, std::move(encoder), std::move(decoder), std::move(*splice));
}

}  // namespace zuvo
