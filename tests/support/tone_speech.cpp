/*
 * Turns scripts of words, pauses, noise bursts and breaths into 16-bit samples, and feeds those to
 * FFmpeg on standard input to build audio and video clips. The script is the single source:
 * tone_speech_pcm renders it, while scripted_words and scripted_spans work out the expected times
 * from it without looking at the sound. Both sides convert lengths with samples_of, so their
 * boundaries agree to the sample. The fixture functions hand their recipes to cached_fixture and
 * return the path it gives.
 */
#include "support/tone_speech.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "standins/whisper_cli/tone_vocabulary.h"
#include "support/media_fixtures.h"

namespace zuvo::testing {
namespace {

using standins::kToneSampleRate;

constexpr double kToneAmplitude = 0.3;
constexpr double kNoiseAmplitude = 0.3;
constexpr double kDitherAmplitude = 0.000316;  // -70 dBFS
// Words are sines of amplitude 0.3 (-13.5 dBFS): breaths sit about 9 dB lower,
// above the inhale detector's threshold 12 dB below the words.
constexpr double kBreathRms = 0.075;  // -22.5 dBFS
// Removes the lowest octaves, where pink noise is nearly periodic over a few
// milliseconds; a breath is mostly hiss.
constexpr double kBreathHighPassHz = 500;
constexpr std::size_t kEdgeSamples = 32;       // 2 ms raised-cosine edges

constexpr double kWordSeconds = 0.25;
constexpr double kGapSeconds = 0.15;

// Rounds to the nearest sample, since a product such as 0.15 * 16000 may land just under 2400 in
// floating point and truncation would lose a sample. Rendering and the expected times must both go
// through here, or they drift apart.
std::size_t samples_of(double seconds) { return static_cast<std::size_t>(std::llround(seconds * kToneSampleRate)); }

// A fixed sequence, so the cached file is the same on every machine.
struct Noise {
  std::uint32_t state = 12345;
  double next() {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which keeps the sequence the same
    // everywhere.
    state = state * 1664525u + 1013904223u;
    // Drops the low 8 bits, the least random ones in this kind of generator. The remaining 24 bits
    // divided by 2^24 lie in [0, 1), which is then stretched to [-1, 1).
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2 - 1;
  }
};

void append_sample(std::string& out, double value) {
  const auto sample = static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
  // Low byte first whatever the host's byte order, to match the s16le input format given to
  // FFmpeg. A value of 0.3 becomes 9830, or 0x2666, and is stored as 0x66, 0x26.
  out.push_back(static_cast<char>(sample & 0xff));
  out.push_back(static_cast<char>((sample >> 8) & 0xff));
}

double edge_gain(std::size_t i, std::size_t length) {
  // Distance to the nearer end, so one formula fades both in and out. It needs i < length, as the
  // subtraction is unsigned. The gain is 0 at distance 0, 0.5 at 16 and 1 from 32 on; without the
  // fade a tone could start or stop with a click.
  const std::size_t from_edge = std::min(i, length - 1 - i);
  if (from_edge >= kEdgeSamples) return 1;
  return 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(from_edge) / kEdgeSamples);
}

// Pink noise (Paul Kellet's filter over the white sequence), high-passed, then
// scaled to kBreathRms.
std::vector<double> breath_samples(Noise& noise, std::size_t length) {
  std::vector<double> out(length);
  double b[7] = {};
  // Coefficient of a one-pole high-pass filter: at 500 Hz and 16 kHz it is 1 / (1 + 0.196), about
  // 0.836.
  const double a = 1 / (1 + 2 * M_PI * kBreathHighPassHz / kToneSampleRate);
  double previous_in = 0;
  double previous_out = 0;
  double sum_squares = 0;
  for (auto& value : out) {
    const double white = noise.next();
    b[0] = 0.99886 * b[0] + white * 0.0555179;
    b[1] = 0.99332 * b[1] + white * 0.0750759;
    b[2] = 0.96900 * b[2] + white * 0.1538520;
    b[3] = 0.86650 * b[3] + white * 0.3104856;
    b[4] = 0.55000 * b[4] + white * 0.5329522;
    b[5] = -0.7616 * b[5] - white * 0.0168980;
    const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
    // Set after the sum on purpose: b[6] carries the previous sample's white value into the next
    // sum.
    b[6] = white * 0.115926;
    previous_out = a * (previous_out + pink - previous_in);
    previous_in = pink;
    value = previous_out;
    sum_squares += value * value;
  }
  // The level is known only once the whole breath is filtered, hence the second pass. It is
  // measured before the fades, which touch just 64 of the 6400 samples in a 0.4 s breath. An empty
  // breath gets scale 0 instead of a division by zero.
  const double scale = length == 0 ? 0 : kBreathRms / std::sqrt(sum_squares / static_cast<double>(length));
  for (std::size_t i = 0; i < length; ++i) out[i] *= scale * edge_gain(i, length);
  return out;
}

// The item keeps only a view of the text, so pass a string literal or something else that outlives
// the script.
ToneItem word(std::string_view text) { return {ToneItem::Kind::word, text, kWordSeconds}; }
ToneItem gap(double seconds = kGapSeconds) { return {ToneItem::Kind::pause, {}, seconds}; }
ToneItem breath() { return {ToneItem::Kind::breath, {}, 0.4}; }

ToneItem cough() { return {ToneItem::Kind::noise, {}, 0.4}; }

// `script` as 16 kHz PCM under a testsrc2 picture, in `file_name`'s container.
FixtureRecipe speech_video_recipe(std::string file_name, const std::vector<ToneItem>& script, const char* audio_codec) {
  std::string pcm = tone_speech_pcm(script);
  // Two bytes a sample, so 379,200 bytes are 11.85 s. This has to be read before the samples are
  // moved into the recipe below.
  const double seconds = static_cast<double>(pcm.size()) / 2 / kToneSampleRate;
  return {std::move(file_name),
          {"-f", "s16le", "-ar", "16000", "-ac", "1", "-i", "-", "-f", "lavfi", "-i",
           "testsrc2=size=160x120:rate=25:duration=" + std::to_string(seconds), "-map", "1:v", "-map", "0:a", "-c:v",
           "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", audio_codec, "-shortest"},
          std::move(pcm)};
}

// Leaves stdin_bytes empty; tone_speech_fixture fills it in for every kind.
FixtureRecipe recipe_for(ToneSpeech kind) {
  const std::vector<std::string> pcm_in = {"-f", "s16le", "-ar", "16000", "-ac", "1", "-i", "-"};
  const double seconds = static_cast<double>(tone_speech_pcm(tone_script()).size()) / 2 / kToneSampleRate;
  // Puts the PCM input first, which makes it FFmpeg's input 0 and a picture input 1. The "1:v" and
  // "0:a" mappings below depend on that order.
  auto with = [&](std::vector<std::string> args) {
    std::vector<std::string> all = pcm_in;
    all.insert(all.end(), args.begin(), args.end());
    return all;
  };
  const std::string picture = "testsrc2=size=160x120:rate=25:duration=" + std::to_string(seconds);
  switch (kind) {
    case ToneSpeech::mov_pcm:
      return {"tone_speech.mov",
              with({"-f", "lavfi", "-i", picture, "-map", "1:v", "-map", "0:a", "-c:v", "libx264", "-preset",
                    "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest"})};
    case ToneSpeech::mp4_aac:
      return {"tone_speech.mp4",
              with({"-f", "lavfi", "-i", picture, "-map", "1:v", "-map", "0:a", "-c:v", "libx264", "-preset",
                    "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"})};
    case ToneSpeech::m4a: return {"tone_speech.m4a", with({"-c:a", "aac"})};
    case ToneSpeech::wav: return {"tone_speech.wav", with({"-c:a", "pcm_s16le"})};
    case ToneSpeech::flac: return {"tone_speech.flac", with({"-c:a", "flac"})};
    case ToneSpeech::mp3: return {"tone_speech.mp3", with({"-c:a", "libmp3lame"})};
    case ToneSpeech::ogg: return {"tone_speech.ogg", with({"-c:a", "libvorbis"})};
  }
  throw std::logic_error("unknown tone speech fixture");
}

}  // namespace

const std::vector<ToneItem>& tone_script() {
  static const std::vector<ToneItem> script = {
      gap(0.3),       word("Hello,"),   gap(), word("um"),       gap(), word("today."), gap(),
      word("we"),     gap(),            word("cut"), gap(),      word("the"), gap(),    word("video."),
      gap(1.2),       word("Thanks"),   gap(), word("uh"),       gap(), word("for"),    gap(),
      word("watching"), gap(),          {ToneItem::Kind::noise, {}, 0.2}, gap(), word("everyone."), gap(0.3)};
  return script;
}

std::vector<ScriptedWord> scripted_words(const std::vector<ToneItem>& script) {
  std::vector<ScriptedWord> words;
  // Counts in samples, as the renderer does, so rounding cannot build up over a long script. In
  // tone_script() the first pause ends at sample 4800, "Hello," runs from 0.3 to 0.55 s, and after
  // 2400 samples of pause "um" starts at 0.7 s.
  std::size_t at = 0;
  for (const auto& item : script) {
    const std::size_t length = samples_of(item.seconds);
    if (item.kind == ToneItem::Kind::word) {
      words.push_back({std::string(item.word), static_cast<double>(at) / kToneSampleRate,
                       static_cast<double>(at + length) / kToneSampleRate, standins::is_tone_filler(item.word)});
    }
    // Items that are not words still move the position on.
    at += length;
  }
  return words;
}

std::string tone_speech_pcm(const std::vector<ToneItem>& script) {
  std::string out;
  // One generator serves the whole script, so inserting or lengthening an item also changes the
  // noise in the items after it.
  Noise noise;
  for (const auto& item : script) {
    const std::size_t length = samples_of(item.seconds);
    double frequency = 0;
    if (item.kind == ToneItem::Kind::word) {
      const auto entry = standins::tone_entry(item.word);
      // A word outside the vocabulary has no frequency, so a misspelt script fails here instead of
      // rendering something unrecognisable.
      if (!entry) throw std::logic_error("not a tone word: " + std::string(item.word));
      frequency = standins::tone_frequency(*entry);
    }
    // Breaths are made whole because their scaling needs all their samples, and they come back
    // with their fades applied.
    if (item.kind == ToneItem::Kind::breath) {
      for (const double value : breath_samples(noise, length)) append_sample(out, value);
      continue;
    }
    for (std::size_t i = 0; i < length; ++i) {
      // Drawn for every sample, even where a word or noise burst then replaces it. Skipping the
      // draw for those would shift the sequence and change the bytes of later pauses, bursts and
      // breaths.
      double value = kDitherAmplitude * noise.next();
      if (item.kind == ToneItem::Kind::word) {
        value = kToneAmplitude * edge_gain(i, length) * std::sin(2 * M_PI * frequency * static_cast<double>(i) / kToneSampleRate);
      } else if (item.kind == ToneItem::Kind::noise) {
        value = kNoiseAmplitude * edge_gain(i, length) * noise.next();
      }
      append_sample(out, value);
    }
  }
  return out;
}

const std::vector<ToneItem>& cleanup_scenario_script() {
  // The coughs run from 2.35 to 2.75 s and from 7.9 to 8.3 s. The longer "think" is written out as
  // an item because word() has a fixed length.
  static const std::vector<ToneItem> script = {
      gap(0.3),    word("Hello,"), gap(),    word("um"),     gap(),      word("today."),
      gap(1.0),    cough(),        gap(1.0), word("we"),     gap(),      word("cut"),
      gap(),       word("the"),    gap(),    word("video."), gap(1.5),   word("I"),
      gap(),       {ToneItem::Kind::word, "think", 0.6},     gap(0.2),   cough(),
      gap(0.6),    word("I"),      gap(),    word("think"),  gap(),      word("we"),
      gap(),       word("should"), gap(),    word("uh"),     gap(),      word("keep"),
      gap(),       word("this"),   gap(0.3)};
  return script;
}

std::filesystem::path cleanup_scenario_fixture(CleanupScenario kind) {
  switch (kind) {
    case CleanupScenario::mov_pcm:
      return cached_fixture(speech_video_recipe("cleanup_scenario.mov", cleanup_scenario_script(), "pcm_s16le"));
    case CleanupScenario::rotated_mov:
      // Calls itself for the unrotated clip, which is thereby made before FFmpeg needs it as
      // input. Copying the streams keeps picture and sound as they were encoded there.
      return cached_fixture({"cleanup_scenario_rotated.mov",
                             {"-i", cleanup_scenario_fixture(CleanupScenario::mov_pcm).string(), "-c", "copy",
                              "-metadata:s:v:0", "rotate=90"}});
  }
  throw std::logic_error("unknown cleanup scenario fixture");
}

const std::vector<ToneItem>& clean_speech_script() {
  static const std::vector<ToneItem> script = {
      gap(0.3), word("Hello,"), gap(), word("today."), gap(1.5), word("we"),
      gap(),    word("cut"),    gap(), word("the"),    gap(),    word("video."), gap(0.3)};
  return script;
}

std::filesystem::path clean_speech_fixture() {
  return cached_fixture(speech_video_recipe("clean_speech.mov", clean_speech_script(), "pcm_s16le"));
}

const std::vector<ToneItem>& breath_script() {
  // The breaths run from 1.45 to 1.85 s and from 3.1 to 3.5 s, which is what scripted_spans
  // returns for them.
  static const std::vector<ToneItem> script = {
      gap(0.3),     word("Okay,"),   gap(), word("so"),       gap(), word("welcome"), gap(0.1),
      breath(),     gap(0.1),        word("back"), gap(),     word("to"), gap(),      word("our"),
      gap(0.1),     breath(),        gap(0.1),     word("show."), gap(), word("I"),   gap(),
      word("think"), gap(0.35)};
  return script;
}

std::vector<std::pair<double, double>> scripted_spans(const std::vector<ToneItem>& script, ToneItem::Kind kind) {
  std::vector<std::pair<double, double>> spans;
  std::size_t at = 0;
  for (const auto& item : script) {
    const std::size_t length = samples_of(item.seconds);
    if (item.kind == kind) {
      spans.emplace_back(static_cast<double>(at) / kToneSampleRate, static_cast<double>(at + length) / kToneSampleRate);
    }
    at += length;
  }
  return spans;
}

std::filesystem::path breath_speech_fixture() {
  const std::string pcm = tone_speech_pcm(breath_script());
  // Gives the picture the sound's exact length, 5 s for this script.
  const double seconds = static_cast<double>(pcm.size()) / 2 / kToneSampleRate;
  return cached_fixture({"breath_speech.mov",
                         {"-f", "s16le", "-ar", "16000", "-ac", "1", "-i", "-", "-f", "lavfi", "-i",
                          "color=c=gray:s=64x48:r=10:d=" + std::to_string(seconds), "-map", "1:v", "-map", "0:a",
                          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"},
                         pcm});
}

const std::vector<ToneItem>& rescan_speech_script() {
  // The uneven pauses place the words at set times: "today." ends at 1.35 s, and 1.65 s more puts
  // the first "erm" at 3.0 s. Changing any length moves everything after it, so adjust a later
  // pause to make up for it.
  static const std::vector<ToneItem> script = {
      gap(0.3),       word("Hello,"), gap(),     word("um"),  gap(),     word("today."), gap(1.65),
      word("erm"),    gap(4.95),      word("ah"), gap(2.55),  word("we"), gap(0.4),       word("erm"),
      gap(0.4),       word("cut"),    gap(0.4),  word("uh"),  gap(3.8),  word("the"),    gap(),
      word("video."), gap(1.35)};
  return script;
}

std::filesystem::path rescan_speech_fixture() {
  return cached_fixture({"rescan_speech.wav",
                         {"-f", "s16le", "-ar", "16000", "-ac", "1", "-i", "-", "-c:a", "pcm_s16le"},
                         tone_speech_pcm(rescan_speech_script())});
}

std::filesystem::path tone_speech_fixture(ToneSpeech kind) {
  FixtureRecipe recipe = recipe_for(kind);
  // The recipe reads its sound from "-", so without these bytes FFmpeg would have no samples to
  // encode.
  recipe.stdin_bytes = tone_speech_pcm(tone_script());
  return cached_fixture(recipe);
}

}  // namespace zuvo::testing
