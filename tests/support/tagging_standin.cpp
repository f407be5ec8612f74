#include "support/tagging_standin.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

#include "support/stub_program.h"
#include "video/audio_tagging/tagging_bundle.h"
#include "video/workspace/file_stamp.h"

namespace zuvo::testing {
namespace {

const std::filesystem::path kBundleSource = ZUVO_TAGGING_STANDIN_BUNDLE;

std::filesystem::path tagging_runs_log(const std::filesystem::path& tagging_dir) {
  return tagging_dir / "tagging-runs.log";
}

std::string committed_digest(std::string_view name) {
  auto digest = sha256_file(kBundleSource / name);
  if (!digest.ok()) throw std::runtime_error("cannot hash the stand-in bundle: " + digest.error().single_line());
  return std::move(digest).value();
}

std::int16_t to_sample(double value) {
  // Clamping comes first because the noise has no upper bound: 1.7 becomes 1.0 and then 32767,
  // where the bare product would not fit 16 bits.
  return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

}  // namespace

void install_tagging_standin(const std::filesystem::path& tagging_dir, const TaggingStandin& behaviour) {
  std::filesystem::create_directories(tagging_dir);
  for (const std::string_view name : {kTaggingModelName, kTaggingLabelsName}) {
    // copy_file throws when the target exists, so a folder takes one installation.
    std::filesystem::copy_file(kBundleSource / name, tagging_dir / name);
  }
  std::string script;
  script += "export ZUVO_TAGGING_STANDIN_FAULT=" + shell_quoted(behaviour.fault) + "\n";
  script += std::string("export ZUVO_TAGGING_STANDIN_STREAM=") + (behaviour.events_on_stdout ? "stdout" : "stderr") + "\n";
  script += "export ZUVO_TAGGING_STANDIN_LOG=" + shell_quoted(tagging_runs_log(tagging_dir).string()) + "\n";
  script += "exec " + shell_quoted(ZUVO_TAGGING_STANDIN_PATH) + " \"$@\"";
  write_stub_program(tagging_dir / kTaggingProgramFolder / kTaggingProgramName, script);
}

BundleDigests tagging_standin_digests() {
  static const std::string model = committed_digest(kTaggingModelName);
  static const std::string labels = committed_digest(kTaggingLabelsName);
  return {.model_sha256 = model, .labels_sha256 = labels};
}

std::vector<std::vector<std::string>> tagging_standin_runs(const std::filesystem::path& tagging_dir) {
  std::vector<std::vector<std::string>> runs;
  // Without a log the stream fails to open, the loop body does not run and the result is empty.
  std::ifstream log(tagging_runs_log(tagging_dir));
  for (std::string line; std::getline(log, line);) {
    std::vector<std::string> args;
    std::size_t start = 0;
    // Empty fields are kept: "a", two tabs and "b" give three arguments, the middle one empty.
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
      args.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    args.push_back(line.substr(start));
    runs.push_back(std::move(args));
  }
  return runs;
}

std::vector<std::int16_t> tagging_sound(TaggingSound kind, std::size_t sample_count) {
  // The generator restarts on each call, so equal arguments give equal samples.
  std::mt19937 random(28);
  std::normal_distribution<double> white(0.0, 1.0);
  std::vector<std::int16_t> out(sample_count);
  // Pink noise by Paul Kellet's economy filter; brown noise as leaky integrated white noise.
  double b0 = 0, b1 = 0, b2 = 0, brown = 0;
  for (std::size_t i = 0; i < sample_count; ++i) {
    double value = 0;
    switch (kind) {
      case TaggingSound::tone:
        value = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 16000.0);
        break;
      case TaggingSound::quiet_pink: {
        const double w = white(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        value = 0.01 * (b0 + b1 + b2 + w * 0.1848);
        break;
      }
      case TaggingSound::loud_white:
        value = 0.5 * white(random);
        break;
      case TaggingSound::loud_brown:
        // The factor below 1 lets old values fade; a plain running sum would drift without limit.
        brown = 0.998 * brown + white(random);
        value = 0.02 * brown;
        break;
    }
    out[i] = to_sample(value);
  }
  return out;
}

}  // namespace zuvo::testing
