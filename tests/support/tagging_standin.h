// The sound-tagging stand-in (tests/standins/audio_tagging) installed as a tagging
// folder: TAGDIR/bin/sherpa-onnx-offline-audio-tagging, a wrapper that fixes its fault
// mode and logs its runs, beside copies of the committed model and labels files. The
// engine never trusts this bundle: tests pass its digests to the check themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "video/audio_tagging/pinned_bundle.h"

namespace zuvo::testing {

struct TaggingStandin {
  // "" (a normal run), or a fault the stand-in's header lists (short, duplicate, index527,
  // nan, above_one, plus_index, minus_index, double_paren, exit, sleep).
  std::string fault = std::string();
  // The event lines on standard output instead of standard error.
  bool events_on_stdout = false;
};

// Creates `tagging_dir` with the wrapper, the model and the labels.
void install_tagging_standin(const std::filesystem::path& tagging_dir, const TaggingStandin& behaviour = {});

// The digests of the committed stand-in model and labels files.
BundleDigests tagging_standin_digests();

// The arguments of each run of the wrapper in `tagging_dir`, in order.
std::vector<std::vector<std::string>> tagging_standin_runs(const std::filesystem::path& tagging_dir);

// One second is 16000 samples of each kind, made with a fixed seed.
enum class TaggingSound {
  tone,         // a 440 Hz tone at -6 dBFS: speech-like
  quiet_pink,   // pink noise at about -30 dBFS: breath-like
  loud_white,   // white noise at about -6 dBFS: cough-like
  loud_brown,   // brown noise at about -6 dBFS: throat-clear-like
};
std::vector<std::int16_t> tagging_sound(TaggingSound kind, std::size_t sample_count);

}  // namespace zuvo::testing
