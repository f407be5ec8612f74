#include "support/whisper_standin.h"

#include <fstream>
#include <stdexcept>

#include "base/json.h"
#include "support/stub_program.h"

namespace zuvo::testing {
namespace {

std::filesystem::path runs_log(const std::filesystem::path& folder) { return folder / "whisper-cli-runs.log"; }

}  // namespace

std::filesystem::path whisper_standin_folder() {
  return std::filesystem::path(ZUVO_WHISPER_STANDIN_PATH).parent_path();
}

std::filesystem::path write_whisper_standin(const std::filesystem::path& folder, const WhisperStandin& behaviour) {
  std::string script;
  // The `${NAME-default}` form falls back only when the variable is unset, so a caller can
  // override a hook even with an empty value.
  script += "export ZUVO_WHISPER_STANDIN_EXIT=\"${ZUVO_WHISPER_STANDIN_EXIT-" +
            std::to_string(behaviour.exit_status) + "}\"\n";
  if (behaviour.stderr_lines) {
    // Quoted into a shell variable first, because text with quotes, braces or line breaks would be
    // misread if pasted inside the `${...}` default.
    script += "stderr_lines=" + shell_quoted(*behaviour.stderr_lines) + "\n";
    script += "export ZUVO_WHISPER_STANDIN_STDERR=\"${ZUVO_WHISPER_STANDIN_STDERR-$stderr_lines}\"\n";
  }
  script += "export ZUVO_WHISPER_STANDIN_OUTPUT=\"${ZUVO_WHISPER_STANDIN_OUTPUT-" + behaviour.output + "}\"\n";
  script += "export ZUVO_WHISPER_STANDIN_DTW=\"${ZUVO_WHISPER_STANDIN_DTW-" + behaviour.dtw_fault + "}\"\n";
  script += "export ZUVO_WHISPER_STANDIN_FILLERS=\"${ZUVO_WHISPER_STANDIN_FILLERS-" +
            std::string(behaviour.keep_fillers ? "keep" : "") + "}\"\n";
  script += "export ZUVO_WHISPER_STANDIN_STRETCH=\"${ZUVO_WHISPER_STANDIN_STRETCH-" +
            (behaviour.stretched_word == 0 ? std::string() : std::to_string(behaviour.stretched_word)) + "}\"\n";
  script += "export ZUVO_WHISPER_STANDIN_CONFIDENCE=\"${ZUVO_WHISPER_STANDIN_CONFIDENCE-" + behaviour.confidences + "}\"\n";
  script += "respell=" + shell_quoted(behaviour.respell) + "\n";
  script += "export ZUVO_WHISPER_STANDIN_RESPELL=\"${ZUVO_WHISPER_STANDIN_RESPELL-$respell}\"\n";
  script += "export ZUVO_WHISPER_STANDIN_LOG=\"${ZUVO_WHISPER_STANDIN_LOG-" + runs_log(folder).string() + "}\"\n";
  if (!behaviour.append_to.empty()) {
    const std::string append = "printf x >> " + shell_quoted(behaviour.append_to.string()) + "\n";
    if (behaviour.append_from_run <= 1) {
      script += append;
    } else {
      // The runs logged so far, before this one logs itself.
      script += "runs=0\n";
      script += "if [ -f \"$ZUVO_WHISPER_STANDIN_LOG\" ]; then runs=$(wc -l < \"$ZUVO_WHISPER_STANDIN_LOG\"); fi\n";
      // The threshold is one less than the run number: with append_from_run 3, the append happens
      // once two earlier runs are in the log.
      script += "if [ \"$runs\" -ge " + std::to_string(behaviour.append_from_run - 1) + " ]; then " + append + "fi\n";
    }
  }
  script += "exec " + shell_quoted(ZUVO_WHISPER_STANDIN_PATH) + " \"$@\"";
  return write_stub_program(folder / "whisper-cli", script);
}

std::vector<std::vector<std::string>> whisper_standin_runs(const std::filesystem::path& folder) {
  std::vector<std::vector<std::string>> runs;
  std::ifstream log(runs_log(folder));
  for (std::string line; std::getline(log, line);) {
    auto parsed = parse_json(line);
    if (!parsed.ok()) throw std::runtime_error("bad stand-in log line: " + line);
    runs.push_back(parsed->get<std::vector<std::string>>());
  }
  return runs;
}

std::filesystem::path write_whisper_model(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  const auto path = folder / name;
  // Opening with trunc is enough to create the file, and it empties one that already exists.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

EngineContext with_whisper(const EngineContext& base, const std::filesystem::path& program,
                           std::optional<std::filesystem::path> model) {
  EngineContext context = base;
  context.tools.whisper_cli = program;
  context.whisper_model = std::move(model);
  return context;
}

}  // namespace zuvo::testing
