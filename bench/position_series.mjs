// What a small job costs by where it sits in a long recording. Each job runs at 5 s and at
// 29 min of a generated 30-minute 640x360 30 fps clip (testsrc2 with pink-noise AAC), the two
// interleaved in one run with the order swapped every pair; the figure is late / early (the
// target is at most 1.2). A job is a row of `kPositionJobs`: a tool and its arguments at a
// start time; a row of `kPairJobs` compares two calls of its own (a cut of far-apart ranges
// against near ones, a clip plan against FFmpeg alone, the same cut of an hour and of a
// minute for the engine's memory). With a
// baseline engine (an earlier build) the series also times `video_review_audio_events`
// "propose" of 100 candidates spread over a generated 60-minute recording against that
// engine, interleaved the same way (target: at most a quarter of the baseline's time).
// Each call runs in a fresh engine session, whose peak resident memory is recorded too.
// Generated media are kept in $TMPDIR/zuvo-bench-position-clips, never in the repository.
// Not a test: numbers only.
//
// usage: node bench/position_series.mjs <kadrel> [runs=3] [baseline_kadrel] [jobs=transition,samples]
//   jobs: transition, samples, cut, broll, far_ranges, clip_plan, memory, cut_mkv_vs_mp4, and
//   each position job on the Matroska copy of the clip with "_mkv" (cut_mkv, broll_mkv, ...)
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";

import { processPeakKb } from "./child_memory.mjs";
import { median, startSession } from "./mcp_session.mjs";
import { linkInto, timePair } from "./render_timing.mjs";

const kClipCache = join(tmpdir(), "zuvo-bench-position-clips");
const kEarlySeconds = 5;
const kLateSeconds = 29 * 60;

// Moving test pictures with pink-noise AAC, made once with FFmpeg alone and cached under a
// name that says what it is.
const generatedTake = (seconds, size, rate, seed) => ({
  name: `position-take-${seconds}s-${size}-${rate}fps-v1.mp4`,
  args: ["-f", "lavfi", "-i", `testsrc2=size=${size}:rate=${rate}:duration=${seconds}`,
    "-f", "lavfi", "-i", `anoisesrc=color=pink:seed=${seed}:amplitude=0.3:sample_rate=48000:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "veryfast", "-threads", "3", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
    "-shortest"],
});
// A talk-like picture that costs little to make: a flat background with one moving square.
const generatedTalk = (seconds) => ({
  name: `position-talk-${seconds}s-1280x720-30fps-v1.mp4`,
  args: ["-f", "lavfi", "-i",
    `color=c=0x405060:s=1280x720:r=30:d=${seconds},drawbox=x='mod(t*60,1200)':y=320:w=80:h=80:color=white:t=fill`,
    "-f", "lavfi", "-i", `anoisesrc=color=pink:seed=3:amplitude=0.3:sample_rate=48000:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-threads", "2", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
    "-shortest"],
});
const kMedia = {
  clip: generatedTake(1800, "640x360", 30, 5),
  // The same packets in Matroska, as screen and game recorders write them.
  clip_mkv: { name: "position-take-1800s-640x360-30fps-v1.mkv", copyOf: "clip" },
  recording: generatedTake(3600, "320x180", 10, 9),
  talk: generatedTalk(3600),
  talk_minute: generatedTalk(60),
};

function runFfmpeg(args) {
  return new Promise((resolve, reject) => {
    const child = spawn("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "error", ...args],
      { stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => { stderr = (stderr + chunk).slice(-4000); });
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`ffmpeg exited ${code}: ${stderr}`))));
  });
}

export async function cachedMedia(kind) {
  const { name, copyOf } = kMedia[kind];
  const args = copyOf ? ["-i", await cachedMedia(copyOf), "-c", "copy"] : kMedia[kind].args;
  mkdirSync(kClipCache, { recursive: true });
  const file = join(kClipCache, name);
  if (existsSync(file)) return file;
  const partial = `${file}.${process.pid}.partial${extname(name)}`;
  try {
    await runFfmpeg([...args, partial]);
    renameSync(partial, file);
  } finally {
    rmSync(partial, { force: true });
  }
  return file;
}

// Ten candidates of 0.3 s, two seconds apart, from `start`.
const tenCandidates = (start) => Array.from({ length: 10 }, (_, i) => ({
  start_seconds: start + 2 * i, end_seconds: start + 2 * i + 0.3, evidence: `candidate ${i + 1}`,
}));

// A job at a start time: the tool and its arguments, `name` making every output name new.
export const kPositionJobs = {
  transition: {
    tool: "video_render_transition",
    args: (input, start, name) => ({
      first_input_path: input, first_range: [start, start + 2],
      second_input_path: input, second_range: [start + 2.5, start + 4.5],
      transition: "dissolve", output_name: `${name}.mp4`,
    }),
  },
  cut: {
    tool: "video_render_cut",
    args: (input, start, name) => ({ input_path: input, keep_ranges: [[start, start + 10]], output_name: `${name}.mp4` }),
  },
  // One 3 s window from `start` of the B-roll laid over a minute's A-roll.
  broll: {
    tool: "video_render_broll",
    args: (input, start, name) => ({
      a_roll_path: mediaPath("talk_minute"), b_roll_path: input, placements: [[20, 23, start]],
      output_name: `${name}.mp4`,
    }),
    media: ["talk_minute"],
  },
  samples: {
    tool: "video_review_audio_events",
    args: (input, start, name) => ({
      output_name: `${name}.json`,
      request: { action: "propose", input_path: input, candidates: tenCandidates(start) },
    }),
  },
};

const kPlanClips = [[600, 640], [1800, 1840], [3000, 3040]];

// A clip plan as the proposal writes it, stamped with the talk as it is on disk.
function clipPlanCall(input, name, workspace) {
  const { size, mtimeNs } = statSync(join(workspace, input), { bigint: true });
  const candidates = kPlanClips.map(([start, end], i) => ({
    id: `clip-${i + 1}-${i + 2}`, first_word_id: "w000001", last_word_id: "w000002",
    range: { start_seconds: start, end_seconds: end }, transcript_excerpt: "talk", topic_matches: 0,
  }));
  const plan = {
    input_path: input, transcript_path: "talk.json", creative_prompt: "bench",
    source_stamp: `${size}:SystemTime { tv_sec: ${mtimeNs / 1000000000n}, tv_nsec: ${mtimeNs % 1000000000n} }`,
    requested_count: 3, min_seconds: 30, max_seconds: 60, candidates, requires_user_approval: true, limitations: "",
  };
  writeFileSync(join(workspace, `${name}-plan.json`), JSON.stringify(plan));
  return { plan_path: `${name}-plan.json`, approved_clip_ids: candidates.map((one) => one.id), output_prefix: name,
    format: "mp4", export_beside_source: false };
}

// Two calls compared in one run, interleaved: `second` over `first` is the figure.
const cutOf = (ranges) => (input, name) => ({ input_path: input, keep_ranges: ranges, output_name: `${name}.mp4` });
// Where a medium lies in the bench's workspace.
const mediaPath = (kind) => `media/${kind}${extname(kMedia[kind].name)}`;

export const kPairJobs = {
  // The same cut at 5 s of the Matroska copy and of the MP4.
  cut_mkv_vs_mp4: {
    tool: "video_render_cut",
    first: { media: "clip", args: cutOf([[kEarlySeconds, kEarlySeconds + 10]]), label: "MP4" },
    second: { media: "clip_mkv", args: cutOf([[kEarlySeconds, kEarlySeconds + 10]]), label: "Matroska" },
    target: "at most 1.2",
  },
  // Two ranges far apart against two near the start: the gap between is not decoded.
  far_ranges: {
    tool: "video_render_cut",
    first: { media: "clip", args: cutOf([[0, 10], [20, 30]]), label: "0-10 s and 20-30 s" },
    second: { media: "clip", args: cutOf([[180, 190], [1620, 1630]]), label: "3:00-3:10 and 27:00-27:10" },
    target: "at most 1.3",
  },
  // Three 40 s clips of an hour's talk against FFmpeg cutting the same ranges with input
  // seeking, one run each, at the engine's draft settings.
  clip_plan: {
    tool: "video_render_clip_plan",
    first: { media: "talk", ffmpeg: (input, name) => kPlanClips.map(([start, end], i) => [
      "-ss", String(start), "-i", input, "-t", String(end - start), "-c:v", "libx264", "-preset", "ultrafast",
      "-crf", "28", "-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart", "-y", `${name}-${i}.mp4`]),
    label: "FFmpeg with input seeking" },
    second: { media: "talk", args: clipPlanCall, label: "video_render_clip_plan" },
    target: "at most 1.2",
  },
  // The engine's memory for the same cut of an hour and of a minute.
  memory: {
    tool: "video_render_cut",
    first: { media: "talk_minute", args: cutOf([[20, 30]]), label: "1-minute input" },
    second: { media: "talk", args: cutOf([[20, 30]]), label: "60-minute input" },
    target: "engine peak at most 1.5",
  },
};

// 100 candidates of 0.3 s spread evenly over `seconds`.
const spreadCandidates = (seconds) => Array.from({ length: 100 }, (_, i) => {
  const start = Number((((i + 0.5) * seconds) / 100).toFixed(3));
  return { start_seconds: start, end_seconds: start + 0.3, evidence: `candidate ${i + 1}` };
});

// One call in a fresh session: its wall time and the engine's peak resident set.
async function timedCall(kadrel, workspace, tool, args) {
  const engine = startSession(kadrel, workspace);
  await engine.initialize();
  const started = performance.now();
  const answer = await engine.request("tools/call", { name: tool, arguments: args });
  const ms = performance.now() - started;
  const engineKb = processPeakKb(engine.pid);
  await engine.close();
  if (answer.result?.isError !== false) throw new Error(`${tool}: ${JSON.stringify(answer)}`);
  return { ms, engineKb };
}

const seconds2 = (ms) => Number((ms / 1000).toFixed(2));
const mb = (kb) => Number((kb / 1024).toFixed(1));

export async function positionSeries(kadrel, { runs, baseline, jobs }) {
  const progress = (line) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${line}`);
  const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-position-"));
  const workspace = join(scratch, "workspace");
  progress("30-minute clip (cached after its first run)");
  linkInto(workspace, await cachedMedia("clip"), mediaPath("clip"));
  const results = {};
  let call = 0;
  for (const jobName of jobs.filter((name) => kPairJobs[name])) {
    const job = kPairJobs[jobName];
    const sides = { first: [], second: [] };
    for (const side of ["first", "second"]) {
      const { media } = job[side];
      if (!existsSync(join(workspace, mediaPath(media)))) {
        progress(`${media} (cached after its first run)`);
        linkInto(workspace, await cachedMedia(media), mediaPath(media));
      }
    }
    for (let run = 0; run < runs; run++) {
      const at = async (side) => {
        const { media, args, ffmpeg, label } = job[side];
        const name = `${jobName}-${call++}`;
        let timed;
        if (ffmpeg) {
          const started = performance.now();
          for (const one of ffmpeg(join(workspace, mediaPath(media)), join(scratch, name))) await runFfmpeg(one);
          timed = { ms: performance.now() - started, engineKb: 0 };
        } else {
          timed = await timedCall(kadrel, workspace, job.tool, args(mediaPath(media), name, workspace));
        }
        sides[side].push(timed);
        progress(`${jobName}, ${label}: ${seconds2(timed.ms)} s, engine ${mb(timed.engineKb)} MB`);
      };
      await timePair(run, () => at("first"), () => at("second"));
    }
    const medianOf = (side, key) => median(sides[side].map((one) => one[key]));
    results[jobName] = {
      tool: job.tool,
      runs,
      target: job.target,
      first: job.first.label,
      second: job.second.label,
      first_s: sides.first.map((one) => seconds2(one.ms)),
      second_s: sides.second.map((one) => seconds2(one.ms)),
      second_over_first: Number((medianOf("second", "ms") / medianOf("first", "ms")).toFixed(2)),
      engine_peak_mb_first: sides.first.map((one) => mb(one.engineKb)),
      engine_peak_mb_second: sides.second.map((one) => mb(one.engineKb)),
      engine_peak_second_over_first: Number((medianOf("second", "engineKb") / medianOf("first", "engineKb")).toFixed(2)),
    };
  }
  // A position job on the Matroska copy: its name with "_mkv".
  const positionJob = (name) => kPositionJobs[name.replace(/_mkv$/, "")];
  for (const jobName of jobs.filter(positionJob)) {
    const job = positionJob(jobName);
    const input = jobName.endsWith("_mkv") ? "clip_mkv" : "clip";
    for (const media of [input, ...(job.media ?? [])]) {
      if (!existsSync(join(workspace, mediaPath(media)))) {
        progress(`${media} (cached after its first run)`);
        linkInto(workspace, await cachedMedia(media), mediaPath(media));
      }
    }
    const early = [];
    const late = [];
    for (let run = 0; run < runs; run++) {
      const at = async (start, into) => {
        const timed = await timedCall(kadrel, workspace, job.tool, job.args(mediaPath(input), start, `${jobName}-${call++}`));
        into.push(timed);
        progress(`${jobName} at ${start} s: ${seconds2(timed.ms)} s, engine ${mb(timed.engineKb)} MB`);
      };
      await timePair(run, () => at(kEarlySeconds, early), () => at(kLateSeconds, late));
    }
    const earlyMs = median(early.map((one) => one.ms));
    const lateMs = median(late.map((one) => one.ms));
    results[jobName] = {
      tool: job.tool,
      runs,
      early_s: early.map((one) => seconds2(one.ms)),
      late_s: late.map((one) => seconds2(one.ms)),
      median_early_s: seconds2(earlyMs),
      median_late_s: seconds2(lateMs),
      late_over_early: Number((lateMs / earlyMs).toFixed(2)),
      engine_peak_mb_early: early.map((one) => mb(one.engineKb)),
      engine_peak_mb_late: late.map((one) => mb(one.engineKb)),
    };
  }

  if (baseline) {
    progress("60-minute recording (cached after its first run)");
    linkInto(workspace, await cachedMedia("recording"), "media/recording.mp4");
    const candidates = spreadCandidates(3600);
    const timings = { current: [], baseline: [] };
    for (let run = 0; run < runs; run++) {
      const propose = async (engine, into) => {
        const args = { output_name: `propose-${call++}.json`,
          request: { action: "propose", input_path: "media/recording.mp4", candidates } };
        const timed = await timedCall(engine === "current" ? kadrel : baseline, workspace, "video_review_audio_events", args);
        timings[into].push(timed);
        progress(`propose of 100 (${into}): ${seconds2(timed.ms)} s`);
      };
      await timePair(run, () => propose("current", "current"), () => propose("baseline", "baseline"));
    }
    const currentMs = median(timings.current.map((one) => one.ms));
    const baselineMs = median(timings.baseline.map((one) => one.ms));
    results.propose_100_over_60_minutes = {
      runs,
      current_s: timings.current.map((one) => seconds2(one.ms)),
      baseline_s: timings.baseline.map((one) => seconds2(one.ms)),
      median_current_s: seconds2(currentMs),
      median_baseline_s: seconds2(baselineMs),
      current_over_baseline: Number((currentMs / baselineMs).toFixed(3)),
    };
  }
  rmSync(scratch, { recursive: true, force: true });
  return results;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [kadrel, runs = "3", baseline = "", jobs = "transition,samples"] = process.argv.slice(2);
  if (!kadrel) {
    console.error("usage: node bench/position_series.mjs <kadrel> [runs=3] [baseline_kadrel] [jobs=transition,samples]");
    process.exit(2);
  }
  const results = await positionSeries(kadrel, { runs: Number(runs), baseline: baseline || null, jobs: jobs.split(",") });
  console.log(JSON.stringify({
    targets: "late_over_early <= 1.2 for every job; propose of 100 over 60 minutes at most 0.25 of the baseline",
    ...results,
  }, null, 2));
}
