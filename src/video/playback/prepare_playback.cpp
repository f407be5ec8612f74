/*
 * Makes an MP4 playback copy of a workspace video and reports on it as JSON. The input is probed
 * first, and the probe decides whether its audio is copied, encoded or refused; only then is the
 * output name reserved and FFmpeg's command built. The finishing step receives that command with a
 * check that compares the copy with the source's probe and hashes the input again. The plan,
 * arguments and check are separate functions that make_playback_copy strings together.
 */
#include "video/playback/prepare_playback.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "video/ffmpeg/log_level.h"
#include "video/media/stream_ends.h"
#include "video/render_tail/output_checks.h"
#include "video/render_tail/render_tail.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Audio in these codecs may be encoded to AAC, as that is its first lossy step. Other lossy audio
// is refused, since encoding it again would lose more.
constexpr std::array<std::string_view, 6> kLosslessAudioCodecs = {"pcm_s16le", "pcm_s24le", "pcm_s32le",
                                                                  "pcm_f32le", "alac",      "flac"};

// One message: which check failed and by how much.
Error validation_failure(std::string mismatch) {
  return Error(std::move(mismatch)).context("playback output failed source/picture/timeline validation");
}

// Returns the first mismatch found, or none when the copy passes. Codecs come first, then the
// picture, then the duration.
std::optional<std::string> playback_mismatch(const MediaInfo& input, const MediaInfo& copy) {
  if (copy.audio_codec != kPlaybackAudioCodec) {
    return "audio codec mismatch: expected " + std::string(kPlaybackAudioCodec) + ", found " +
           copy.audio_codec.value_or("none");
  }
  if (copy.video_codec != input.video_codec) {
    return "video codec mismatch: expected " + input.video_codec.value_or("none") + ", found " +
           copy.video_codec.value_or("none");
  }
  if (auto picture = kept_picture_mismatch(input, copy)) return picture;
  // Written as a negated "less than" so that a NaN duration fails too. Against 60.0 s, a copy of
  // 60.05 s passes and one of 60.2 s is refused.
  if (!(std::abs(copy.duration_seconds - input.duration_seconds) < kPlaybackDurationToleranceSeconds)) {
    return duration_mismatch(input.duration_seconds, copy.duration_seconds);
  }
  return std::nullopt;
}

Task<Result<Json>> make_playback_copy(EngineContext context, std::string input_path, std::string output_name) {
  auto input = resolve_video_input(context.workspace_root, input_path);
  if (!input.ok()) co_return std::move(input).error();
  auto probed = co_await probe_media_content(context, input_path);
  if (!probed.ok()) co_return std::move(probed).error();
  const MediaInfo source = std::move(probed).value();
  auto plan = playback_audio_plan(source);
  if (!plan.ok()) co_return std::move(plan).error();
  const PlaybackAudio audio = *plan;
  // Copied AAC is the same sound, so its lineage is read as a copy; encoding makes new sound and
  // counts as an edit.
  const auto operation = audio == PlaybackAudio::copy_aac ? LineageOperation::copy : LineageOperation::edit;
  // One hash of the input serves the lineage and the check that the source is unchanged.
  const AudioInputStamps stamps = stamp_audio_inputs(context.workspace_root, {input_path});
  auto lineage = read_audio_lineage(context, stamps, operation);
  if (!lineage.ok()) co_return std::move(lineage).error();
  const std::string source_hash = *stamps.front().sha256;
  // Reserved only after the input has passed its checks, so a refused input never claims the
  // output name.
  auto reserved = reserve_artifact(context, output_name, kPlaybackExtension);
  if (!reserved.ok()) co_return std::move(reserved).error();
  ArtifactReservation output = std::move(reserved).value();
  // FFmpeg writes a partial file of this call's; the output name appears only once checked.
  auto partial = output.create_partial();
  if (!partial.ok()) co_return std::move(partial).error();

  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  command.args = playback_ffmpeg_args(*input, *partial, audio);
  // Every check of the finished copy leaves it for diagnosis.
  RenderTail tail{{PerformanceStage::audio_mix, "playback conversion", false}};
  // Captures locals of this coroutine by reference. That holds because the finishing task is
  // awaited below, while they are still alive. The cheap comparison of probed facts runs before
  // the whole input is hashed again.
  tail.check = [&](const MediaInfo& copy) -> std::optional<OutputRefusal> {
    if (auto checked = check_playback_copy(source, copy); !checked.ok()) {
      return OutputRefusal{std::move(checked).error(), true};
    }
    auto hash_after = sha256_file(*input);
    if (!hash_after.ok()) return OutputRefusal{std::move(hash_after).error(), true};
    // Had the input changed during the run, the copy might not match the probe and lineage read
    // before it.
    if (*hash_after != source_hash) return OutputRefusal{validation_failure("the input changed while it was copied"), true};
    return std::nullopt;
  };
  tail.lineage = OutputLineage{std::move(lineage).value(), audio == PlaybackAudio::encode_lossless};
  // Receives a pointer to the local reservation, so this task must be finished before this
  // coroutine returns.
  auto finishing = finish_render(context, std::move(tail), std::move(command), &output);
  auto finished = co_await std::move(finishing);
  if (!finished.ok()) co_return std::move(finished).error();
  const MediaInfo& copied = finished->output;
  const std::string& display = copied.path;

  Json result = Json::object();
  result["audio_codec"] = kPlaybackAudioCodec;
  result["audio_stream_copied"] = audio == PlaybackAudio::copy_aac;
  // JSON has no NaN or infinity, so a duration that is not finite is written as null.
  result["duration_seconds"] = std::isfinite(copied.duration_seconds) ? Json(copied.duration_seconds) : Json();
  result["input_path"] = input_path;
  result["output_path"] = display;
  result["validation"] = kPlaybackValidation;
  // Constant, because playback_ffmpeg_args passes "-c:v copy" for either audio plan.
  result["video_stream_copied"] = true;
  co_return result;
}

}  // namespace

Result<PlaybackAudio> playback_audio_plan(const MediaInfo& input) {
  if (input.video_codec != kPlaybackVideoCodec || !input.has_audio) {
    return Error("playback copy requires H264 video with audio; use the renderer for other video codecs",
                 ErrorKind::invalid_input);
  }
  // Only a known pixel format can be refused; when the probe gives none, the input goes on.
  // "yuv422p10le", for example, is refused.
  if (input.pixel_format && std::find(kPlaybackPixelFormats.begin(), kPlaybackPixelFormats.end(),
                                      *input.pixel_format) == kPlaybackPixelFormats.end()) {
    return Error("playback copy requires 8-bit 4:2:0 H264 video, not " + *input.pixel_format +
                     ", which phones and QuickTime do not play; use the renderer to convert it",
                 ErrorKind::invalid_input);
  }
  // Tested before the lossless list, so AAC is passed through and never encoded a second time.
  if (input.audio_codec == kPlaybackAudioCodec) return PlaybackAudio::copy_aac;
  if (input.audio_codec && std::find(kLosslessAudioCodecs.begin(), kLosslessAudioCodecs.end(), *input.audio_codec) !=
                               kLosslessAudioCodecs.end()) {
    return PlaybackAudio::encode_lossless;
  }
  return Error("playback conversion requires AAC or lossless audio; rebuild from the lossless master",
               ErrorKind::invalid_input);
}

// Order matters: FFmpeg applies options to the next file named, so "-noautorotate" must stand
// before "-i", and the maps and codecs between the input and the output.
std::vector<std::string> playback_ffmpeg_args(const std::filesystem::path& input, const std::filesystem::path& output,
                                              PlaybackAudio audio) {
  // "-noautorotate" keeps the display matrix as metadata: the picture is copied, not turned.
  std::vector<std::string> args = {"-hide_banner", "-nostdin"};
  append_ffmpeg_log_level(args, FfmpegLogLevel::info);
  // "-y" is needed beside "-nostdin": FFmpeg could not ask whether to overwrite an existing file.
  // The maps name one video and one audio stream, so further tracks and subtitles are left out.
  args.insert(args.end(), {"-y", "-noautorotate", "-i", input.string(), "-map", "0:v:0", "-map", "0:a:0", "-c:v",
                           "copy", "-c:a"});
  if (audio == PlaybackAudio::copy_aac) {
    args.push_back("copy");
  } else {
    args.insert(args.end(), {std::string(kPlaybackAudioCodec), "-b:a", std::string(kPlaybackAudioBitRate)});
  }
  // Fast start moves the MP4's index to the front, so a player can begin before it has the whole
  // file.
  args.insert(args.end(), {"-movflags", "+faststart", output.string()});
  return args;
}

Status check_playback_copy(const MediaInfo& input, const MediaInfo& copy) {
  if (const auto mismatch = playback_mismatch(input, copy)) return validation_failure(*mismatch);
  return {};
}

// A plain function around the coroutine: the views become strings here, before the task exists. A
// coroutine taking these parameters itself would keep only the reference and views, which may be
// gone when it resumes.
Task<Result<Json>> prepare_playback(const EngineContext& context, std::string_view input_path,
                                    std::string_view output_name) {
  return make_playback_copy(context, std::string(input_path), std::string(output_name));
}

}  // namespace zuvo
