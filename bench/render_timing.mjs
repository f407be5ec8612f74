// What the render benchmarks share: running a program to its end, the stage times of the
// engine's performance reports, the rotating order of measured runs, and linking cached media
// into a workspace.
import { spawn } from "node:child_process";
import { copyFileSync, linkSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";

// Runs `program` with its output discarded; fails with the end of its standard error.
export function runToEnd(program, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => { stderr = (stderr + chunk).slice(-4000); });
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`${program} exited ${code}: ${stderr}`))));
  });
}

// Runs `source` with its standard output piped into `sink`'s standard input, both to their end.
export function runPipedToEnd(source, sink) {
  return new Promise((resolve, reject) => {
    const feeding = spawn(source.program, source.args, { stdio: ["ignore", "pipe", "ignore"] });
    const taking = spawn(sink.program, sink.args, { stdio: ["pipe", "ignore", "pipe"] });
    feeding.stdout.pipe(taking.stdin);
    let stderr = "";
    taking.stderr.on("data", (chunk) => { stderr = (stderr + chunk).slice(-4000); });
    taking.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`${sink.program} exited ${code}: ${stderr}`))));
  });
}

// Milliseconds of each `stage` event in the workspace's performance reports whose session
// made a successful call of `tool`.
export function stageMilliseconds(workspace, tool, stage) {
  const artifacts = join(workspace, ".marlet", "artifacts");
  const reports = readdirSync(artifacts).filter((name) => name.startsWith("zuvo-performance-"));
  const milliseconds = [];
  for (const name of reports) {
    const report = JSON.parse(readFileSync(join(artifacts, name), "utf8"));
    if (!report.tool_calls.some((call) => call.tool === tool && call.succeeded)) continue;
    milliseconds.push(...report.events.filter((event) => event.stage === stage)
      .map((event) => event.duration_seconds * 1000));
  }
  return milliseconds;
}

// Round `round` of several timers, each given the round: the order rotates by one every round,
// since a later one of a round tends to run slower.
export async function timeInTurn(round, timers) {
  for (let k = 0; k < timers.length; k++) await timers[(round + k) % timers.length](round);
}

// Run `i` of a pair: which of the two goes first swaps every run.
export const timePair = (i, timeOne, timeOther) => timeInTurn(i, [timeOne, timeOther]);

// A cached media file into the workspace: a hard link where the file system allows, else a copy.
export function linkInto(workspace, file, relative) {
  mkdirSync(dirname(join(workspace, relative)), { recursive: true });
  try {
    linkSync(file, join(workspace, relative));
  } catch {
    copyFileSync(file, join(workspace, relative));
  }
}
