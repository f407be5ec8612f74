/*
 * Checks sound effects against the video they are meant for and yields their resolved paths in
 * input order. Limits on the whole list come first, then the effects one at a time: window and
 * gain, path, file type and extension, and last an ffprobe run, so the cheap checks spare the
 * costly one. The first failure ends everything, without a partial list. An empty list succeeds
 * with an empty result, even when the source has no audio.
 */
#include "video/audio_mix/effect_checks.h"

#include <array>
#include <cmath>
#include <string_view>

#include "base/text.h"
#include "platform/files.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/media/stream_ends.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Lower case and without the dot; is_effect_file_extension ignores ASCII case when comparing, so
// "MP3" matches as well.
constexpr std::array<std::string_view, 5> kEffectExtensions = {"mp3", "wav", "m4a", "aac", "flac"};

Error effect_error(std::string message) { return Error(std::move(message), ErrorKind::invalid_input); }

// Takes its parameters by value so that the coroutine frame owns them; references could dangle
// while the task is suspended at the probe.
Task<Result<std::filesystem::path>> check_one_effect(EngineContext context, AudioEffect effect,
                                                     double source_duration_seconds) {
  if (auto window = check_effect_window(effect, source_duration_seconds); !window.ok()) {
    co_return std::move(window).error();
  }
  auto resolved = resolve_in_workspace(context.workspace_root, effect.input_path);
  if (!resolved.ok()) co_return std::move(resolved).error();
  // Links are followed, so a link to a regular file is accepted, while a directory is refused even
  // if its name ends in .mp3.
  const auto status = platform::status_following_links(*resolved);
  if (!status.ok() || status->type != platform::FileType::regular || !is_effect_file_extension(*resolved)) {
    co_return effect_error("effect must be a local MP3/WAV/M4A/AAC/FLAC file");
  }
  auto probed = co_await run_ffprobe_content(context, effect.input_path, *resolved);
  if (!probed.ok()) co_return std::move(probed).error();
  // The file has to fill the window by itself: an effect placed from 2 to 6 s needs 4 s of media,
  // less the tolerance, because a shorter one is refused rather than looped.
  const double window_seconds = effect.end_seconds - effect.start_seconds;
  if (!probed->has_audio || probed->duration_seconds + kEffectLengthToleranceSeconds < window_seconds) {
    co_return effect_error("effect has no audio or is shorter than its requested window; no implicit looping");
  }
  co_return std::move(resolved).value();
}

Task<Result<std::vector<std::filesystem::path>>> check_effects(EngineContext context, std::vector<AudioEffect> effects,
                                                                MediaInfo source) {
  if (effects.size() > kMaxAudioEffects) {
    co_return effect_error("at most " + std::to_string(kMaxAudioEffects) +
                           " audio effects may be supplied; none were silently dropped");
  }
  if (!effects.empty() && !source.has_audio) {
    co_return effect_error("audio effects currently require an existing source audio track");
  }
  std::vector<std::filesystem::path> resolved;
  // Each probe finishes before the next begins, which keeps the results aligned with the input and
  // makes the reported error that of the first bad effect in the list.
  for (auto& effect : effects) {
    // Named first: g++ 12 mishandles by-value arguments inside a co_await expression.
    auto check = check_one_effect(context, std::move(effect), source.duration_seconds);
    auto checked = co_await std::move(check);
    if (!checked.ok()) co_return std::move(checked).error();
    resolved.push_back(std::move(checked).value());
  }
  co_return resolved;
}

}  // namespace

Status check_effect_window(const AudioEffect& effect, double source_duration_seconds) {
  // Unlike the length check on the effect file, the end gets no tolerance: in a 10 s source 8 to
  // 10 passes and 8 to 10.01 fails.
  const bool window_inside = std::isfinite(effect.start_seconds) && std::isfinite(effect.end_seconds) &&
                             effect.start_seconds >= 0 && effect.end_seconds > effect.start_seconds &&
                             effect.end_seconds <= source_duration_seconds;
  const bool gain_allowed =
      std::isfinite(effect.gain_db) && effect.gain_db >= kMinEffectGainDb && effect.gain_db <= kMaxEffectGainDb;
  // Window and gain share one message, so the caller learns both rules but not which of them was
  // broken.
  if (!window_inside || !gain_allowed) {
    return effect_error("audio effect needs a finite window inside the video and gain_db between " +
                        shortest_decimal(kMinEffectGainDb) + " and " + shortest_decimal(kMaxEffectGainDb));
  }
  return {};
}

bool is_effect_file_extension(const std::filesystem::path& path) {
  const auto extension = path_extension(path.native());
  // A name without an extension is refused, since the format is judged here by the extension
  // alone.
  if (!extension) return false;
  for (const auto allowed : kEffectExtensions) {
    if (equals_ignore_ascii_case(*extension, allowed)) return true;
  }
  return false;
}

Task<Result<std::vector<std::filesystem::path>>> validate_audio_effects(const EngineContext& context,
                                                                         const std::vector<AudioEffect>& effects,
                                                                         const MediaInfo& source) {
  // Not a coroutine itself: the referenced arguments are copied into the by-value parameters of
  // check_effects during this call, so the returned task does not depend on the caller's
  // references.
  return check_effects(context, effects, source);
}

}  // namespace zuvo
