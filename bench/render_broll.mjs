// video_render_broll by the number of placements and by how deep into the B-roll a window lies:
// 3 s windows on a generated 5-minute 640x360 A-roll, taken from spread-out times of a generated
// 30-minute 640x360 B-roll (2, 20 and 100 placements), and one window from 5 s ("shallow") or
// from 29 minutes ("deep") into it. Each call is paired in the same run with one plain FFmpeg
// re-encode of the A-roll at the engine's own encoder settings, the order within a pair swapping
// every time, and every step is run `runs` times, steps interleaved. Not a test: numbers only.
// usage: node bench/render_broll.mjs <kadrel> [runs=3] [steps=2,20,100,shallow,deep] [limit_seconds=600]
//
// Per step: the call's wall time against the re-encode's, and the peak resident memory of the
// engine's FFmpeg and FFprobe children (the largest sum over runs alive at once) against the
// re-encode's, as medians over the runs; and the output's length against the A-roll's. The
// media are made once and kept in a cache folder: the 30-minute B-roll takes minutes to encode.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { memoryLoggingTools, overlappingPeakKb } from "./child_memory.mjs";
import { loggedRenderArguments } from "./logged_render.mjs";
import { median } from "./mcp_session.mjs";
import { runToEnd, timePair } from "./render_timing.mjs";
import { describeRun, mb, plainReencodeArguments, timedToolCall } from "./timed_call.mjs";

const usage = "usage: node bench/render_broll.mjs <kadrel> [runs=3] [steps=2,20,100,shallow,deep] [limit_seconds=600]";
const [kadrel, runsText = "3", stepsText = "2,20,100,shallow,deep", limitText = "600"] = process.argv.slice(2);
if (!kadrel) {
  console.error(usage);
  process.exit(2);
}

const kCache = join(tmpdir(), "zuvo-bench-broll-media");
const kARollSeconds = 300;
const kBRollSeconds = 1800;
const kWindowSeconds = 3;
const seconds3 = (ms) => Number((ms / 1000).toFixed(3));
const ratio = (a, b) => Number((a / b).toFixed(3));
const progress = (line) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${line}`);

// Made into a temporary name and moved into place, so a broken run never leaves a half file.
function cachedMedia(name, source, seconds, frequency) {
  mkdirSync(kCache, { recursive: true });
  const path = join(kCache, name);
  if (existsSync(path)) return path;
  progress(`making ${path}`);
  const partial = `${path}.partial.mp4`;
  execFileSync("ffmpeg", [
    "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `${source}=size=640x360:rate=30:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=${frequency}:sample_rate=48000:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", partial,
  ]);
  renameSync(partial, path);
  return path;
}

// `count` windows of 3 s spread evenly over the A-roll (touching at 100), their B-roll starts
// spread evenly from 5 s to 29 minutes.
function spreadPlacements(count) {
  const step = kARollSeconds / count;
  const bStep = count > 1 ? (kBRollSeconds - 60 - 5) / (count - 1) : 0;
  return Array.from({ length: count }, (_, k) => [
    Number((k * step).toFixed(3)), Number((k * step + kWindowSeconds).toFixed(3)), Number((5 + k * bStep).toFixed(3)),
  ]);
}

function placementsOf(step) {
  if (step === "shallow") return [[60, 63, 5]];
  if (step === "deep") return [[60, 63, kBRollSeconds - 60]];
  return spreadPlacements(Number(step));
}

const runs = Number(runsText);
const steps = stepsText.split(",");
const limitSeconds = Number(limitText);
const aRoll = cachedMedia("a-roll-5min-640x360.mp4", "testsrc2", kARollSeconds, 440);
const bRoll = cachedMedia("b-roll-30min-640x360.mp4", "testsrc", kBRollSeconds, 660);

const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-broll-"));
const workspace = join(scratch, "workspace");
mkdirSync(join(workspace, "media"), { recursive: true });
for (const [file, name] of [[aRoll, "a-roll.mp4"], [bRoll, "b-roll.mp4"]]) {
  try {
    linkSync(file, join(workspace, "media", name));
  } catch {
    copyFileSync(file, join(workspace, "media", name));
  }
}
const artifacts = join(workspace, ".marlet", "artifacts");
const tools = memoryLoggingTools(join(scratch, "memory-tools"));
const env = { ...process.env, PATH: `${tools.folder}:${process.env.PATH}` };
const brollArgs = (placements, outputName) =>
  ({ a_roll_path: "media/a-roll.mp4", b_roll_path: "media/b-roll.mp4", placements, output_name: outputName });

// The encoder settings, from a short render with a logging ffmpeg.
const render = await loggedRenderArguments(kadrel, workspace, join(scratch, "logging-tools"), async (engine) => {
  const answer = await engine.request("tools/call",
    { name: "video_render_broll", arguments: brollArgs([[1, 4, 5]], "calibration.mp4") });
  if (answer.result?.isError !== false) throw new Error(JSON.stringify(answer));
  return JSON.parse(answer.result.content[0].text);
});
const reencodeArguments = plainReencodeArguments(render, join(workspace, "media", "a-roll.mp4"));
progress(`re-encode: ffmpeg ${reencodeArguments.join(" ")} <output>`);

const samples = new Map(steps.map((step) => [step, []]));
let pair = 0;
for (let run = 0; run < runs; run++) {
  for (const step of steps) {
    const outputName = `broll-${step}-${run}.mp4`;
    const label = `${step} (run ${run + 1} of ${runs})`;
    let call;
    let reencode;
    const runCall = async () => {
      progress(`${label}: engine call`);
      call = await timedToolCall({ kadrel, workspace, env, tools, name: "video_render_broll",
        args: brollArgs(placementsOf(step), outputName), limitSeconds });
    };
    const runReencode = async () => {
      progress(`${label}: re-encode`);
      const mark = tools.mark();
      const output = join(scratch, `reencode-${step}-${run}.mp4`);
      const started = performance.now();
      await runToEnd(tools.ffmpeg, [...reencodeArguments, output]);
      reencode = { ms: performance.now() - started, peakKb: overlappingPeakKb(tools.runsSince(mark)) };
      rmSync(output, { force: true });
    };
    await timePair(pair++, runCall, runReencode);
    rmSync(join(artifacts, outputName), { force: true });
    const sample = { reencode_s: seconds3(reencode.ms), reencode_peak_mb: mb(reencode.peakKb) };
    if (call.stopped) {
      Object.assign(sample, call.stopped);
    } else if (call.error) {
      Object.assign(sample, { call_s: seconds3(call.ms), error: call.error });
    } else {
      const renderKb = Math.max(...call.runs.filter((run) => run.program === "ffmpeg").map((run) => run.maxKb));
      Object.assign(sample, {
        call_s: seconds3(call.ms),
        time_ratio: ratio(call.ms, reencode.ms),
        children_peak_mb: mb(call.childrenKb),
        memory_ratio: ratio(call.childrenKb, reencode.peakKb),
        // The render's FFmpeg alone: the probes before it run side by side and set the sum above.
        render_peak_mb: mb(renderKb),
        render_memory_ratio: ratio(renderKb, reencode.peakKb),
        engine_process_peak_mb: mb(call.engineKb ?? 0),
        output_seconds: call.report.output_duration_seconds,
        children: call.runs.map(describeRun),
      });
    }
    samples.get(step).push(sample);
    progress(`${label}: ${sample.call ?? sample.error ?? `${sample.call_s} s (x${sample.time_ratio}), ` +
      `children ${sample.children_peak_mb} MB (x${sample.memory_ratio}), render ${sample.render_peak_mb} MB`}; re-encode ${sample.reencode_s} s, ` +
      `${sample.reencode_peak_mb} MB`);
  }
}
rmSync(scratch, { recursive: true, force: true });

const summary = steps.map((step) => {
  const done = samples.get(step).filter((sample) => sample.time_ratio !== undefined);
  const of = (key) => (done.length ? median(done.map((sample) => sample[key])) : null);
  return {
    step,
    placements: placementsOf(step).length,
    runs_done: done.length,
    median_call_s: of("call_s"),
    median_reencode_s: of("reencode_s"),
    median_time_ratio: of("time_ratio"),
    median_children_peak_mb: of("children_peak_mb"),
    median_reencode_peak_mb: of("reencode_peak_mb"),
    median_memory_ratio: of("memory_ratio"),
    median_render_peak_mb: of("render_peak_mb"),
    median_render_memory_ratio: of("render_memory_ratio"),
  };
});
const shallow = samples.get("shallow")?.filter((sample) => sample.call_s !== undefined) ?? [];
const deep = samples.get("deep")?.filter((sample) => sample.call_s !== undefined) ?? [];
console.log(JSON.stringify({
  a_roll: aRoll,
  b_roll: bRoll,
  runs,
  reencode_command: ["ffmpeg", ...reencodeArguments.map((arg) => (arg.endsWith("a-roll.mp4") ? "<a-roll>" : arg)),
    "<output>"].join(" "),
  targets: "2, 20, 100 placements: memory_ratio <= 1.5 and time_ratio <= 1.3; deep / shallow call time <= 1.2",
  deep_over_shallow: shallow.length && deep.length
    ? ratio(median(deep.map((s) => s.call_s)), median(shallow.map((s) => s.call_s))) : null,
  summary,
  samples: Object.fromEntries(samples),
}, null, 2));
