// The whisper-cli stand-in (tests/standins/whisper_cli) as tests reach it: a
// wrapper written per test fixes its hooks, so nothing is set in the test
// process; ZUVO_WHISPER_STANDIN_* variables may still override them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "video/engine/engine_context.h"

namespace zuvo::testing {

struct WhisperStandin {
  // Non-zero: the run writes its standard-error lines and exits with it, no JSON.
  int exit_status = 0;
  // Replaces the default "whisper_backend_init_gpu: no GPU found"; may hold several lines.
  std::optional<std::string> stderr_lines = std::nullopt;
  // "json", "none" (no file written) or "invalid" (not JSON).
  std::string output = "json";
  // "missing:N" (t_dtw -1) or "repeat:N" (the previous onset) at spoken word N.
  std::string dtw_fault = std::string();
  // Fillers are written without --prompt too, as if the ordinary pass had kept them.
  bool keep_fillers = false;
  // Spoken word N (from 1) ends 3 s after its start, over whatever follows it; 0: none.
  std::size_t stretched_word = 0;
  // "N=P,N=P": the confidence ("p") of spoken word N.
  std::string confidences = std::string();
  // "RUN:WORD:NEW": in the RUNth run only, WORD (as spelled, punctuation included) becomes
  // NEW, or is dropped when NEW is empty; e.g. "2:I:" loses every "I" of a second pass.
  std::string respell = std::string();
  // A file that every run appends one byte to before it transcribes (a source changing meanwhile).
  std::filesystem::path append_to = std::filesystem::path();
  // The first run (from 1) that appends to `append_to`: a later stage's transcription only.
  std::size_t append_from_run = 1;
};

// The built stand-in's own folder, for putting first on PATH.
std::filesystem::path whisper_standin_folder();

// Writes `folder`/whisper-cli, which runs the stand-in with `behaviour` and logs every
// run's arguments to `folder`/whisper-cli-runs.log.
std::filesystem::path write_whisper_standin(const std::filesystem::path& folder, const WhisperStandin& behaviour = {});

// The arguments of each logged run of the wrapper in `folder`, in order.
std::vector<std::vector<std::string>> whisper_standin_runs(const std::filesystem::path& folder);

// An empty model file `folder`/`name` (the stand-in only checks that it is a file).
std::filesystem::path write_whisper_model(const std::filesystem::path& folder, const std::string& name);

// `base` with another whisper-cli and model.
EngineContext with_whisper(const EngineContext& base, const std::filesystem::path& program,
                           std::optional<std::filesystem::path> model);

}  // namespace zuvo::testing
