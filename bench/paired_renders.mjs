// Captions, B-roll, a dissolve and two cuts (two ranges, and one range at half speed) with an
// earlier engine and this one, paired in one run, each against FFmpeg alone. Media: a 60 s
// 1920x1080 30 fps MP4 (testsrc2 with a 440 Hz AAC tone) and a 10-minute 1280x720 30 fps
// Matroska (keyframe every 2 s), both x264 veryfast, with a 20 s 1280x720 B-roll; made once and
// kept in $TMPDIR/zuvo-bench-paired-media. Not a test: numbers only.
// usage: node bench/paired_renders.mjs <kadrel> <earlier_kadrel> [rounds=3] [media=mp4:60,mkv:600] [limit_seconds=900]
//          [calls=captions,broll,dissolve,cut,half_speed]
//
// Ranges end part-way into a picture (25.0167 s, 45.0213 s, ...), where the sound and the
// picture of a clip end apart. On the Matroska they lie deep inside (from 295 s and 500 s).
// Per medium and call, each round runs the earlier engine's call, this engine's and FFmpeg
// alone, the order rotating every round; every call in a fresh session and a fresh workspace,
// its FFmpeg and FFprobe children logged (child_memory.mjs). FFmpeg alone runs at the engine's
// encoder settings, taken from a first untimed call of each engine with a logging ffmpeg:
//   captions, B-roll: the whole medium re-encoded;
//   dissolve, cut: the same two spans read with input seeking and joined by `concat`;
//   half speed: the same span read with input seeking through `setpts=2*PTS` and `atempo=0.5`.
// Figures are medians over the rounds of each call's wall time, and medians of each round's ratios.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";

import { memoryLoggingTools } from "./child_memory.mjs";
import { loggedRenderArguments } from "./logged_render.mjs";
import { median } from "./mcp_session.mjs";
import { cachedByFfmpeg } from "./media_cache.mjs";
import { linkInto, runToEnd, timeInTurn } from "./render_timing.mjs";
import { plainReencodeArguments, timedToolCall } from "./timed_call.mjs";

const usage = "usage: node bench/paired_renders.mjs <kadrel> <earlier_kadrel> [rounds=3] [media=mp4:60,mkv:600] " +
  "[limit_seconds=900] [calls=captions,broll,dissolve,cut,half_speed]";
const [kadrel, earlier, roundsText = "3", mediaText = "mp4:60,mkv:600", limitText = "900", callsText = ""] =
  process.argv.slice(2);
if (!kadrel || !earlier) {
  console.error(usage);
  process.exit(2);
}
const rounds = Number(roundsText);
const limitSeconds = Number(limitText);
const kCache = join(tmpdir(), "zuvo-bench-paired-media");
const engines = { before: earlier, after: kadrel };
const seconds3 = (ms) => Number((ms / 1000).toFixed(3));
const ratio = (a, b) => Number((a / b).toFixed(3));
const load = () => loadavg().map((one) => one.toFixed(1)).join(" ");
const progress = (line) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${line}`);

const cached = (name, args) => cachedByFfmpeg(kCache, name, args, progress);

const generated = (source, size, seconds, frequency, extra = []) => [
  "-f", "lavfi", "-i", `${source}=size=${size}:rate=30:duration=${seconds}`,
  "-f", "lavfi", "-i", `sine=frequency=${frequency}:sample_rate=48000:duration=${seconds}`,
  "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", ...extra, "-c:a", "aac", "-shortest",
];

// "mp4:60" is the 1080p MP4 of 60 s, its spans from 10 s and 30 s; "mkv:600" the 720p
// Matroska of 600 s, its spans from 300 s and 500 s.
function mediumOf(text) {
  const [kind, secondsText] = text.split(":");
  const seconds = Number(secondsText);
  if (kind === "mp4") {
    return { label: `MP4 ${seconds} s 1080p`, seconds, relative: "media/a-roll.mp4", at: [seconds / 6, seconds / 2],
      file: cached(`a-roll-${seconds}s-1920x1080-30fps.mp4`, generated("testsrc2", "1920x1080", seconds, 440)) };
  }
  if (kind === "mkv") {
    return { label: `Matroska ${seconds} s 720p`, seconds, relative: "media/a-roll.mkv", at: [seconds / 2, (seconds * 5) / 6],
      file: cached(`a-roll-${seconds}s-1280x720-30fps-gop60.mkv`,
        generated("testsrc2", "1280x720", seconds, 440, ["-g", "60", "-keyint_min", "60"])) };
  }
  throw new Error(`unknown medium ${text}: ${usage}`);
}

const bRollFile = cached("b-roll-20s-1280x720-30fps.mp4", generated("testsrc", "1280x720", 20, 660));
const media = mediaText.split(",").map(mediumOf);
const fixed = (value) => Number(value.toFixed(4));

// The calls of one medium. `plain(input, encoder)` is FFmpeg alone's input side and graph.
function callsOf(medium) {
  const [a, b] = medium.at;
  const L = medium.seconds;
  const cues = Array.from({ length: 10 }, (_, i) => ({
    start_seconds: fixed((L * (i + 0.25)) / 10), end_seconds: fixed((L * (i + 0.25)) / 10 + Math.min(2.5, L / 20)),
    text: `Caption number ${i + 1} says hello`,
  }));
  const dissolve = [[a, a + 15.0167], [b, b + 15.0213]];
  const twoRanges = [[a - 5, a + 10.013], [b, b + 20.027]];
  const slowed = [a - 5, a + 5];
  const joined = (ranges) => (input) => [
    "-ss", String(ranges[0][0]), "-t", String(fixed(ranges[0][1] - ranges[0][0])), "-i", input,
    "-ss", String(ranges[1][0]), "-t", String(fixed(ranges[1][1] - ranges[1][0])), "-i", input,
    "-filter_complex", "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[v][a]", "-map", "[v]", "-map", "[a]"];
  return {
    captions: {
      name: "video_render_captions",
      args: (outputName) => ({
        input_path: medium.relative, creative_prompt: "white bold captions along the bottom", cues,
        style: { font: "sans", font_size_percent: 6, outline_px: 4, position: "bottom_center" },
        avoid_regions: [], output_name: outputName,
      }),
      plain: (input) => ["-i", input],
      plainText: "whole medium re-encoded",
    },
    broll: {
      name: "video_render_broll",
      args: (outputName) => ({
        a_roll_path: medium.relative, b_roll_path: "media/b-roll.mp4",
        placements: [[L / 4, L / 4 + 3, 2], [(3 * L) / 4, (3 * L) / 4 + 3, 10]], output_name: outputName,
      }),
      plain: (input) => ["-i", input],
      plainText: "whole A-roll re-encoded",
    },
    dissolve: {
      name: "video_render_transition",
      args: (outputName) => ({
        first_input_path: medium.relative, first_range: dissolve[0], second_input_path: medium.relative,
        second_range: dissolve[1], transition: "dissolve", output_name: outputName,
      }),
      plain: joined(dissolve),
      plainText: "both spans seeked and joined by concat",
    },
    cut: {
      name: "video_render_cut",
      args: (outputName) => ({ input_path: medium.relative, keep_ranges: twoRanges, output_name: outputName }),
      plain: joined(twoRanges),
      plainText: "both ranges seeked and joined by concat",
    },
    half_speed: {
      name: "video_render_cut",
      args: (outputName) => ({ input_path: medium.relative, keep_ranges: [slowed], playback_speed: 0.5,
        output_name: outputName }),
      plain: (input) => ["-ss", String(slowed[0]), "-t", String(fixed(slowed[1] - slowed[0])), "-i", input,
        "-filter_complex", "[0:v]setpts=2*PTS[v];[0:a]atempo=0.5[a]", "-map", "[v]", "-map", "[a]"],
      plainText: "the range seeked, setpts=2*PTS and atempo=0.5",
    },
  };
}

const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-paired-"));
const memory = memoryLoggingTools(join(scratch, "memory-tools"));
const env = { ...process.env, PATH: `${memory.folder}:${process.env.PATH}` };
let call = 0;

// A fresh workspace holding the medium and the B-roll.
function freshWorkspace(medium) {
  const workspace = join(scratch, `workspace-${call++}`);
  mkdirSync(join(workspace, "media"), { recursive: true });
  linkInto(workspace, medium.file, medium.relative);
  linkInto(workspace, bRollFile, "media/b-roll.mp4");
  return workspace;
}

// The engine's encoder settings, as FFmpeg alone takes them, with the input left out.
const encoderOf = (render) => plainReencodeArguments(render, "<input>").slice(4);

const loadAtStart = load();
const startedAt = new Date().toISOString();
const results = [];
for (const medium of media) {
  const chosen = Object.entries(callsOf(medium)).filter(([key]) => !callsText || callsText.split(",").includes(key));
  for (const [callKey, tool] of chosen) {
    const step = `${callKey}, ${medium.label}`;
    const first = {};
    for (const [side, engine] of Object.entries(engines)) {
      const workspace = freshWorkspace(medium);
      let report;
      const render = await loggedRenderArguments(engine, workspace, join(scratch, `logging-${call++}`), async (session) => {
        const answer = await session.request("tools/call", { name: tool.name, arguments: tool.args(`first-${side}.mp4`) });
        if (answer.result?.isError !== false) throw new Error(`${step}, ${side}: ${JSON.stringify(answer)}`);
        report = JSON.parse(answer.result.content[0].text);
        return report;
      });
      first[side] = { encoder: encoderOf(render), output_seconds: report.output_duration_seconds };
      rmSync(workspace, { recursive: true, force: true });
    }
    const encoder = first.after.encoder;
    const encodersAgree = first.before.encoder.join(" ") === encoder.join(" ");
    if (!encodersAgree) progress(`${step}: the engines encode differently: ${first.before.encoder.join(" ")} | ${encoder.join(" ")}`);
    // Copying the sound is the engine's choice only when it leaves the sound alone.
    const plainEncoder = tool.plain("x").includes("-filter_complex")
      ? encoder.map((arg, i) => (arg === "copy" && encoder[i - 1] === "-c:a" ? "aac" : arg)) : encoder;
    const plainArguments = (input, output) => ["-hide_banner", "-nostdin", ...tool.plain(input), ...plainEncoder, output];
    progress(`${step}: FFmpeg alone: ffmpeg ${plainArguments("<input>", "<output>").join(" ")}; output ` +
      `${first.before.output_seconds} s before, ${first.after.output_seconds} s after`);

    const samples = [];
    for (let round = 0; round < rounds; round++) {
      const sample = {};
      const engineCall = (side) => async () => {
        const workspace = freshWorkspace(medium);
        const timed = await timedToolCall({ kadrel: engines[side], workspace, env, tools: memory, name: tool.name,
          args: tool.args(`${callKey}-${side}.mp4`), limitSeconds });
        rmSync(workspace, { recursive: true, force: true });
        if (timed.stopped || timed.error) throw new Error(`${step}, ${side}: ${JSON.stringify(timed.stopped ?? timed.error)}`);
        sample[side] = { ms: timed.ms, cpu: timed.runs.reduce((sum, run) => sum + run.cpuSeconds, 0),
          probes: timed.runs.filter((run) => run.program === "ffprobe").length,
          ffmpegs: timed.runs.filter((run) => run.program === "ffmpeg").length };
      };
      const alone = async () => {
        const output = join(scratch, `alone-${call++}.mp4`);
        const mark = memory.mark();
        const started = performance.now();
        await runToEnd(memory.ffmpeg, plainArguments(medium.file, output));
        const ms = performance.now() - started;
        sample.alone = { ms, cpu: memory.runsSince(mark).reduce((sum, run) => sum + run.cpuSeconds, 0) };
        rmSync(output, { force: true });
      };
      await timeInTurn(round, [engineCall("before"), engineCall("after"), alone]);
      sample.load = loadavg()[0];
      samples.push(sample);
      progress(`${step} (round ${round + 1} of ${rounds}, load ${load()}): ` +
        ["before", "after", "alone"].map((side) => `${side} ${seconds3(sample[side].ms)} s ` +
          `(${sample[side].cpu.toFixed(1)} cpu-s${sample[side].probes !== undefined ? `, ${sample[side].probes} probes` : ""})`)
          .join(", "));
    }
    const of = (pick) => median(samples.map(pick));
    results.push({
      medium: medium.label,
      call: callKey,
      tool: tool.name,
      rounds,
      median_s: { before: seconds3(of((s) => s.before.ms)), after: seconds3(of((s) => s.after.ms)),
        alone: seconds3(of((s) => s.alone.ms)) },
      after_over_before: of((s) => ratio(s.after.ms, s.before.ms)),
      over_alone: { before: of((s) => ratio(s.before.ms, s.alone.ms)), after: of((s) => ratio(s.after.ms, s.alone.ms)) },
      median_children_cpu_s: { before: Number(of((s) => s.before.cpu).toFixed(2)),
        after: Number(of((s) => s.after.cpu).toFixed(2)), alone: Number(of((s) => s.alone.cpu).toFixed(2)) },
      children_cpu_after_over_before: of((s) => ratio(s.after.cpu, s.before.cpu)),
      children: { before: `${samples[0].before.ffmpegs} ffmpeg, ${samples[0].before.probes} ffprobe`,
        after: `${samples[0].after.ffmpegs} ffmpeg, ${samples[0].after.probes} ffprobe` },
      output_seconds: { before: first.before.output_seconds, after: first.after.output_seconds },
      encoders_agree: encodersAgree,
      alone: `${tool.plainText}: ffmpeg ${plainArguments("<input>", "<output>").join(" ")}`,
      samples: samples.map((s) => ({ load_1min: Number(s.load.toFixed(1)),
        ...Object.fromEntries(["before", "after", "alone"].map((side) => [side, seconds3(s[side].ms)])) })),
    });
  }
}
rmSync(scratch, { recursive: true, force: true });

const table = ["| medium | call | before | after | after / before | before / FFmpeg alone | after / FFmpeg alone | FFmpeg alone |",
  "|---|---|---|---|---|---|---|---|",
  ...results.map((r) => `| ${r.medium} | ${r.call} | ${r.median_s.before} s | ${r.median_s.after} s | ` +
    `${r.after_over_before} | ${r.over_alone.before} | ${r.over_alone.after} | ${r.median_s.alone} s |`)];
console.error(table.join("\n"));
console.log(JSON.stringify({ started: startedAt, finished: new Date().toISOString(), load_at_start: loadAtStart,
  load_at_end: load(), rounds, results }, null, 2));
