/*
 * Builds the filter text in one string: a chain per effect, each ending in its own label, then one
 * mix over input 0's audio and those labels. Labels count from 0 while input numbers count from
 * `first_effect_input`, so effects must come in the order their files are given to FFmpeg.
 */
#include "video/audio_mix/effects_mix_graph.h"

#include <algorithm>
#include <cmath>

#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

std::string effect_chain(const AudioEffect& effect, std::size_t input, std::size_t index) {
  const double window = effect.end_seconds - effect.start_seconds;
  // A 4 ms window fades 2 ms in and 2 ms out, so the two fades never overlap; a 1 s window uses 5
  // ms each and starts its fade out at 0.995 s.
  const double fade = std::min(window * 0.5, kMaxEffectFadeSeconds);
  // The effects' own checks keep the start finite and not negative.
  const auto delay_samples = static_cast<unsigned long long>(std::llround(effect.start_seconds * kEffectSampleRate));
  return "[" + std::to_string(input) + ":a:0]aresample=" + std::to_string(kEffectSampleRate) +
         ",atrim=start=0:duration=" + ffmpeg_seconds(window) + ",asetpts=PTS-STARTPTS,volume=" +
         shortest_decimal(effect.gain_db) + "dB,afade=t=in:st=0:d=" + ffmpeg_seconds(fade) +
         ",afade=t=out:st=" + ffmpeg_seconds(window - fade) + ":d=" + ffmpeg_seconds(fade) +
         ",adelay=" + std::to_string(delay_samples) + "S:all=1[effect" + std::to_string(index) + "]";
}

}  // namespace

std::string effects_mix_graph(const std::vector<AudioEffect>& effects, std::size_t first_effect_input) {
  std::string graph;
  std::string mix_inputs = "[0:a:0]";
  for (std::size_t k = 0; k < effects.size(); ++k) {
    graph += effect_chain(effects[k], first_effect_input + k, k) + ";";
    mix_inputs += "[effect" + std::to_string(k) + "]";
  }
  // The extra input is the video's own audio, listed first so that `duration=first` ends the mix
  // with it. `normalize=0` keeps amix from scaling its inputs down, so the limiter has to hold the
  // sum's peaks.
  graph += mix_inputs + "amix=inputs=" + std::to_string(effects.size() + 1) +
           ":duration=first:dropout_transition=0:normalize=0,alimiter=limit=0.98:level=false:latency=true" +
           std::string(kMixedAudioLabel);
  return graph;
}

}  // namespace zuvo
