/*
 * Builds one env(1) command line from settings, program and arguments, runs it to its end and
 * turns the collected output into a PellanRun.
 */
#include "support/pellan_process.h"

#include <utility>

#include "support/media_fixtures.h"

namespace zuvo::testing {

PellanRun run_pellan(const FakeAppBundle& bundle, std::vector<std::string> env, std::vector<std::string> args,
                     std::string input, std::optional<std::filesystem::path> working_folder,
                     std::optional<std::filesystem::path> program) {
  platform::ChildCommand command;
  command.program = "/usr/bin/env";
  command.args = std::move(env);
  // The order matters: env(1) takes the first word that is neither an option nor a NAME=value
  // setting as the program and hands it the rest.
  command.args.push_back(program.value_or(bundle.pellan()).native());
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.stdin_bytes = std::move(input);
  command.working_directory = std::move(working_folder);
  auto output = run_blocking(std::move(command));
  return {output.exit.code.value_or(-1), output.stdout_bytes, output.stderr_lines.kept_text()};
}

}  // namespace zuvo::testing
