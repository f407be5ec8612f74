// video_render_broll by the number of windows and by the B-roll's container: windows on a
// generated 5-minute 640x360 A-roll, taken from spread-out times of a generated 30-minute
// 640x360 B-roll, as MP4 and as the same packets in Matroska (2, 20, 100 and 400 windows), and
// 13 and 100 windows on a generated 30-second 3840x2160 A-roll from the MP4 B-roll. Each call is
// paired in the same run with one plain FFmpeg re-encode of its A-roll at the engine's own
// encoder settings, the order within a pair swapping every time, and every step is run `runs`
// times, steps interleaved. Not a test: numbers only.
// usage: node bench/render_broll.mjs <kadrel> [runs=3] [steps=mp4:2,...,4k:100] [limit_seconds=900]
//
// Per step: the call's wall time against the re-encode's, and the peak resident memory of the
// engine's FFmpeg and FFprobe children (the largest sum over runs alive at once) against the
// re-encode's, as medians over the runs; the render's FFmpeg alone; and, to tell what of the
// time is the B-roll's own decoding, one FFmpeg run that decodes just the windows' stretches
// (each from the seek before it, as the render reads them) and nothing else. The media are made
// once and kept in a cache folder: the 30-minute B-roll takes minutes to encode.
import { copyFileSync, linkSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { memoryLoggingTools, overlappingPeakKb } from "./child_memory.mjs";
import { loggedRenderArguments } from "./logged_render.mjs";
import { median } from "./mcp_session.mjs";
import { cachedByFfmpeg } from "./media_cache.mjs";
import { runToEnd, timePair } from "./render_timing.mjs";
import { describeRun, mb, plainReencodeArguments, timedToolCall } from "./timed_call.mjs";

const kDefaultSteps = "mp4:2,mkv:2,mp4:20,mkv:20,mp4:100,mkv:100,mp4:400,mkv:400,4k:13,4k:100";
const usage = `usage: node bench/render_broll.mjs <kadrel> [runs=3] [steps=${kDefaultSteps}] [limit_seconds=900]`;
const [kadrel, runsText = "3", stepsText = kDefaultSteps, limitText = "900"] = process.argv.slice(2);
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

const k4kSeconds = 30;

const cached = (name, args) => cachedByFfmpeg(kCache, name, args, progress);

function cachedMedia(name, source, seconds, frequency, size = "640x360") {
  return cached(name, [
    "-f", "lavfi", "-i", `${source}=size=${size}:rate=30:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=${frequency}:sample_rate=48000:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
  ]);
}

// `count` windows spread evenly over an A-roll of `seconds` (3 s long, or touching when they
// must be shorter), their B-roll starts spread evenly from 5 s to 29 minutes.
function spreadPlacements(count, seconds) {
  const step = seconds / count;
  const length = Math.min(kWindowSeconds, step);
  const bStep = count > 1 ? (kBRollSeconds - 60 - 5) / (count - 1) : 0;
  return Array.from({ length: count }, (_, k) => [
    Number((k * step).toFixed(3)), Number((k * step + length).toFixed(3)), Number((5 + k * bStep).toFixed(3)),
  ]);
}

// "mp4:20": 20 windows from the MP4 B-roll on the 640x360 A-roll; "mkv:20" from the Matroska
// one; "4k:13" from the MP4 B-roll on the 4K A-roll, with the shortest fades (two frames) so
// that 100 windows fit its 30 s.
function stepOf(step) {
  const [source, countText] = step.split(":");
  const count = Number(countText);
  const fourK = source === "4k";
  return {
    aRoll: fourK ? "a-roll-4k.mp4" : "a-roll.mp4",
    bRoll: source === "mkv" ? "b-roll.mkv" : "b-roll.mp4",
    placements: spreadPlacements(count, fourK ? k4kSeconds : kARollSeconds),
    transitionFrames: fourK ? 2 : 8,
  };
}

const runs = Number(runsText);
const steps = stepsText.split(",");
const limitSeconds = Number(limitText);
const aRoll = cachedMedia("a-roll-5min-640x360.mp4", "testsrc2", kARollSeconds, 440);
const bRoll = cachedMedia("b-roll-30min-640x360.mp4", "testsrc", kBRollSeconds, 660);
const bRollMatroska = cached("b-roll-30min-640x360.mkv", ["-i", bRoll, "-c", "copy"]);
const aRoll4k = steps.some((step) => step.startsWith("4k:"))
  ? cachedMedia("a-roll-30s-3840x2160.mp4", "testsrc2", k4kSeconds, 440, "3840x2160") : null;

const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-broll-"));
const workspace = join(scratch, "workspace");
mkdirSync(join(workspace, "media"), { recursive: true });
const media = [[aRoll, "a-roll.mp4"], [bRoll, "b-roll.mp4"], [bRollMatroska, "b-roll.mkv"]];
if (aRoll4k) media.push([aRoll4k, "a-roll-4k.mp4"]);
for (const [file, name] of media) {
  try {
    linkSync(file, join(workspace, "media", name));
  } catch {
    copyFileSync(file, join(workspace, "media", name));
  }
}
const artifacts = join(workspace, ".marlet", "artifacts");
const tools = memoryLoggingTools(join(scratch, "memory-tools"));
const env = { ...process.env, PATH: `${tools.folder}:${process.env.PATH}` };
const brollArgs = (step, outputName) => ({
  a_roll_path: `media/${step.aRoll}`, b_roll_path: `media/${step.bRoll}`, placements: step.placements,
  transition_frames: step.transitionFrames, output_name: outputName,
});

// The encoder settings for each A-roll, from a short render with a logging ffmpeg.
const reencodeArguments = new Map();
for (const aRollName of new Set(steps.map((step) => stepOf(step).aRoll))) {
  const render = await loggedRenderArguments(kadrel, workspace, join(scratch, `logging-${aRollName}`),
    async (engine) => {
      const answer = await engine.request("tools/call", {
        name: "video_render_broll",
        arguments: { a_roll_path: `media/${aRollName}`, b_roll_path: "media/b-roll.mp4", placements: [[1, 4, 5]],
          output_name: `calibration-${aRollName}` },
      });
      if (answer.result?.isError !== false) throw new Error(JSON.stringify(answer));
      return JSON.parse(answer.result.content[0].text);
    });
  reencodeArguments.set(aRollName, plainReencodeArguments(render, join(workspace, "media", aRollName)));
  progress(`re-encode of ${aRollName}: ffmpeg ${reencodeArguments.get(aRollName).join(" ")} <output>`);
}

// The windows' stretches alone, read as the render reads them (from the seek before each, a
// second past its end), decoded and dropped.
function decodeOnlyArguments(step) {
  const list = ["ffconcat version 1.0"];
  for (const [start, end, bStart] of step.placements) {
    list.push(`file ${join(workspace, "media", step.bRoll)}`, `inpoint ${bStart.toFixed(6)}`,
      `outpoint ${(bStart + end - start + 1).toFixed(6)}`);
  }
  const path = join(scratch, `windows-${step.bRoll}-${step.placements.length}.ffconcat`);
  writeFileSync(path, list.join("\n") + "\n");
  return ["-hide_banner", "-nostdin", "-f", "concat", "-safe", "0", "-i", path, "-map", "0:v:0", "-f", "null", "-"];
}

const samples = new Map(steps.map((step) => [step, []]));
let pair = 0;
for (let run = 0; run < runs; run++) {
  for (const step of steps) {
    const outputName = `broll-${step.replace(":", "-")}-${run}.mp4`;
    const label = `${step} (run ${run + 1} of ${runs})`;
    let call;
    let reencode;
    const runCall = async () => {
      progress(`${label}: engine call`);
      call = await timedToolCall({ kadrel, workspace, env, tools, name: "video_render_broll",
        args: brollArgs(stepOf(step), outputName), limitSeconds });
    };
    const runReencode = async () => {
      progress(`${label}: re-encode`);
      const mark = tools.mark();
      const output = join(scratch, `reencode-${step.replace(":", "-")}-${run}.mp4`);
      const started = performance.now();
      await runToEnd(tools.ffmpeg, [...reencodeArguments.get(stepOf(step).aRoll), output]);
      reencode = { ms: performance.now() - started, peakKb: overlappingPeakKb(tools.runsSince(mark)) };
      rmSync(output, { force: true });
    };
    await timePair(pair++, runCall, runReencode);
    const decodeStarted = performance.now();
    await runToEnd(tools.ffmpeg, decodeOnlyArguments(stepOf(step)));
    const decodeMs = performance.now() - decodeStarted;
    rmSync(join(artifacts, outputName), { force: true });
    const sample = { reencode_s: seconds3(reencode.ms), reencode_peak_mb: mb(reencode.peakKb),
      b_roll_decode_s: seconds3(decodeMs), b_roll_decode_ratio: ratio(decodeMs, reencode.ms) };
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
        // The render's FFmpeg alone.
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
    placements: stepOf(step).placements.length,
    runs_done: done.length,
    median_call_s: of("call_s"),
    median_reencode_s: of("reencode_s"),
    median_time_ratio: of("time_ratio"),
    median_children_peak_mb: of("children_peak_mb"),
    median_reencode_peak_mb: of("reencode_peak_mb"),
    median_memory_ratio: of("memory_ratio"),
    median_render_peak_mb: of("render_peak_mb"),
    median_render_memory_ratio: of("render_memory_ratio"),
    median_b_roll_decode_s: of("b_roll_decode_s"),
    median_b_roll_decode_ratio: of("b_roll_decode_ratio"),
  };
});
console.log(JSON.stringify({
  a_roll: aRoll,
  b_roll: bRoll,
  runs,
  reencode_commands: Object.fromEntries([...reencodeArguments].map(([name, args]) => [name,
    ["ffmpeg", ...args.map((arg) => (arg.endsWith(name) ? "<a-roll>" : arg)), "<output>"].join(" ")])),
  targets: "every step: memory_ratio <= 1.5; time_ratio reported",
  summary,
  samples: Object.fromEntries(samples),
}, null, 2));
