// The engine's own render command line, so a benchmark can run the same FFmpeg command (or
// its encoder settings) alone and the two never drift apart.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";

import { startSession } from "./mcp_session.mjs";

// Runs `call(engine)` in a session whose `ffmpeg` is a logging one first on the search path,
// and returns the argument list of the FFmpeg run that wrote the call's output (the report's
// `output_path`, relative to `workspace`). The logging tools go into `folder`.
export async function loggedRenderArguments(kadrel, workspace, folder, call) {
  mkdirSync(folder, { recursive: true });
  const log = join(folder, "ffmpeg-arguments.jsonl");
  const real = execFileSync("sh", ["-c", "command -v ffmpeg"], { encoding: "utf8" }).trim();
  writeFileSync(join(folder, "ffmpeg"), [
    "#!/bin/sh",
    `node -e 'require("fs").appendFileSync(process.argv[1], JSON.stringify(process.argv.slice(2)) + "\\n")' '${log}' "$@"`,
    `exec '${real}' "$@"`,
    "",
  ].join("\n"));
  chmodSync(join(folder, "ffmpeg"), 0o755);
  const engine = startSession(kadrel, workspace, { ...process.env, PATH: `${folder}:${process.env.PATH}` });
  await engine.initialize();
  const report = await call(engine);
  await engine.close();
  const output = join(workspace, report.output_path);
  const runs = readFileSync(log, "utf8").trim().split("\n").map((line) => JSON.parse(line));
  // The engine renders into a partial file beside the output and publishes it under its name.
  const render = runs.find((args) => args.at(-1) === output || args.at(-1).endsWith(`-${basename(output)}`));
  if (!render) throw new Error("the engine's render did not run through the logging ffmpeg (bundled tools?)");
  return render;
}

// The same, and the run that fed the render's audio input ("pipe:0") on its standard output
// ("pipe:1"), when there was one: { render, audioSource }.
export async function loggedRenderChildren(kadrel, workspace, folder, call) {
  const render = await loggedRenderArguments(kadrel, workspace, folder, call);
  const runs = readFileSync(join(folder, "ffmpeg-arguments.jsonl"), "utf8").trim().split("\n")
    .map((line) => JSON.parse(line));
  const audioSource = render.includes("pipe:0") ? runs.find((args) => args.at(-1) === "pipe:1") : undefined;
  return { render, audioSource };
}
