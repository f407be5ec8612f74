// Speech the whisper-cli stand-in can recognise: a script of tone words
// (standins/whisper_cli/tone_vocabulary.h), pauses of -70 dBFS dither and noise
// bursts, rendered to 16 kHz mono PCM and wrapped by FFmpeg in the containers
// the engine transcribes; and a clip with audible breaths between its phrases.
// Cached like the other fixtures.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuvo::testing {

struct ToneItem {
  // A breath: pink noise without its lowest octaves, about 9 dB below the words.
  enum class Kind { word, pause, noise, breath } kind;
  std::string_view word;  // a vocabulary entry, for words
  double seconds = 0;
};

// What the script says, in order: each word with its exact start and end.
struct ScriptedWord {
  std::string text;
  double start_seconds = 0;
  double end_seconds = 0;
  bool filler = false;
};

// The standard clip, 5.5 s: "Hello, um today we cut the video." then a 1.2 s pause,
// "Thanks uh for watching", a noise burst and "everyone.".
const std::vector<ToneItem>& tone_script();
std::vector<ScriptedWord> scripted_words(const std::vector<ToneItem>& script);
// Signed 16-bit little-endian samples at 16 kHz, mono.
std::string tone_speech_pcm(const std::vector<ToneItem>& script);

enum class ToneSpeech {
  mov_pcm,  // testsrc2 picture + pcm_s16le in .mov
  mp4_aac,  // testsrc2 picture + AAC in .mp4
  m4a,
  wav,
  flac,
  mp3,
  ogg,
};
std::filesystem::path tone_speech_fixture(ToneSpeech kind);

// The cleanup scenario, 11.85 s: "Hello, um today." and a 0.4 s cough between two 1 s
// pauses; "we cut the video." and a 1.5 s pause; the false start "I think" (a 0.6 s
// "think"), a cough, "I think we should uh keep this". Every word but the fillers is
// confident, so each cut has a word to prove on both sides.
const std::vector<ToneItem>& cleanup_scenario_script();
enum class CleanupScenario {
  mov_pcm,      // testsrc2 picture + pcm_s16le in .mov
  rotated_mov,  // mov_pcm stream-copied with a 90-degree rotation tag
};
std::filesystem::path cleanup_scenario_fixture(CleanupScenario kind);

// The cleanup scenario's words with nothing to take out but a pause, 4.6 s: "Hello, today."
// and a 1.5 s pause, then "we cut the video.".
const std::vector<ToneItem>& clean_speech_script();
// clean_speech_script() under a testsrc2 picture, PCM in .mov.
std::filesystem::path clean_speech_fixture();

// Three phrases with a 0.4 s breath before each of the last two, 5 s in all.
const std::vector<ToneItem>& breath_script();
// Where the items of `kind` start and end, in seconds, in script order.
std::vector<std::pair<double, double>> scripted_spans(const std::vector<ToneItem>& script, ToneItem::Kind kind);
// breath_script() under a small grey picture, PCM in .mov.
std::filesystem::path breath_speech_fixture();

// 19 s (304,000 samples, two filler rescan contexts: 0-16 s and 8-19 s): "Hello, um today."
// at the start, "erm" at 3.0 s (first context only), "ah" at 8.2 s (within the second
// context's leading 0.5 s), "we erm cut uh" from 11.0 s (both contexts, 0.4 s pauses
// around each filler), "the video." at 17.0 s; quiet in between.
const std::vector<ToneItem>& rescan_speech_script();
// rescan_speech_script() as 16 kHz PCM in .wav.
std::filesystem::path rescan_speech_fixture();

}  // namespace zuvo::testing
