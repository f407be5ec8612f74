// The caption and B-roll renders of a constant-rate source against an earlier engine, both
// against one plain FFmpeg re-encode of the same source at the engine's encoder settings: 100
// cues over the clip, and 4 windows of 3 s from a generated B-roll of the same rate. The A-roll
// is 60 s of 1920x1080 `testsrc2` with AAC at each given rate, the B-roll 60 s of 1280x720
// `testsrc`, both x264 veryfast, made once and kept in $TMPDIR/zuvo-bench-pacing-media.
// Not a test: numbers only.
// usage: node bench/pacing_overlays.mjs <kadrel> <earlier_kadrel> [runs=5] [rates=30,30000/1001] [limit_seconds=900]
//
// Per rate and tool, each round runs the earlier engine's call, this engine's and the
// re-encode, the order rotating every round; every call in a fresh session whose FFmpeg and
// FFprobe children log their peak memory and processor time (child_memory.mjs). Figures are
// medians over the rounds of each call's wall time, of its render's FFmpeg wall and processor
// time, and of that render's peak, as ratios to the re-encode of the same round. The
// re-encode's arguments come from a first call of each engine with a logging ffmpeg (they must
// agree), and those first outputs' pictures are compared by framemd5.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, renameSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";

import { memoryLoggingTools } from "./child_memory.mjs";
import { loggedRenderArguments } from "./logged_render.mjs";
import { median } from "./mcp_session.mjs";
import { linkInto, runToEnd, timeInTurn } from "./render_timing.mjs";
import { mb, plainReencodeArguments, timedToolCall } from "./timed_call.mjs";

const usage = "usage: node bench/pacing_overlays.mjs <kadrel> <earlier_kadrel> [runs=5] [rates=30,30000/1001] [limit_seconds=900]";
const [kadrel, earlier, runsText = "5", ratesText = "30,30000/1001", limitText = "900"] = process.argv.slice(2);
if (!kadrel || !earlier) {
  console.error(usage);
  process.exit(2);
}
const runs = Number(runsText);
const rates = ratesText.split(",");
const limitSeconds = Number(limitText);
const kSeconds = 60;
const kCache = join(tmpdir(), "zuvo-bench-pacing-media");
const engines = { before: earlier, after: kadrel };
const seconds3 = (ms) => Number((ms / 1000).toFixed(3));
const ratio = (a, b) => Number((a / b).toFixed(3));
const load = () => loadavg().map((one) => one.toFixed(1)).join(" ");
const progress = (line) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${line}`);

// Made into a temporary name and moved into place, so a broken run never leaves a half file.
function cachedMedia(name, source, size, rate, frequency) {
  mkdirSync(kCache, { recursive: true });
  const path = join(kCache, name);
  if (existsSync(path)) return path;
  progress(`making ${path}`);
  const partial = `${path}.partial.mp4`;
  execFileSync("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `${source}=size=${size}:rate=${rate}:duration=${kSeconds}`,
    "-f", "lavfi", "-i", `sine=frequency=${frequency}:sample_rate=48000:duration=${kSeconds}`,
    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", partial]);
  renameSync(partial, path);
  return path;
}

// 100 cues over the clip, each shown for 5/6 of its share, as render_captions.mjs lays them.
const cueSpacing = kSeconds / 100;
const cues = Array.from({ length: 100 }, (_, i) => ({
  start_seconds: Number((i * cueSpacing).toFixed(3)),
  end_seconds: Number((i * cueSpacing + (cueSpacing * 5) / 6).toFixed(3)),
  text: `Caption number ${i + 1} says hello`,
}));
// 4 windows of 3 s spread over the A-roll, from spread-out times of the B-roll.
const placements = [5, 20, 35, 50].map((start, k) => [start, start + 3, 4 + 15 * k]);

const kTools = {
  captions: {
    name: "video_render_captions",
    args: (media, outputName) => ({
      input_path: media.aRoll, creative_prompt: "white bold captions along the bottom", cues,
      style: { font: "sans", font_size_percent: 6, outline_px: 4, position: "bottom_center" },
      avoid_regions: [], output_name: outputName,
    }),
  },
  broll: {
    name: "video_render_broll",
    args: (media, outputName) => ({
      a_roll_path: media.aRoll, b_roll_path: media.bRoll, placements, output_name: outputName,
    }),
  },
};

function framemd5(path) {
  return execFileSync("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "error", "-i", path, "-map", "0:v",
    "-f", "framemd5", "-"], { encoding: "utf8", maxBuffer: 1 << 26 });
}

// The graph's first chain, when the graph is given inline.
const baseChain = (render) => {
  const at = render.indexOf("-filter_complex");
  return at < 0 ? "(graph script)" : render[at + 1].split(";")[0];
};

const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-pacing-"));
const workspace = join(scratch, "workspace");
mkdirSync(join(workspace, "media"), { recursive: true });
const artifacts = join(workspace, ".marlet", "artifacts");
const memory = memoryLoggingTools(join(scratch, "memory-tools"));
const env = { ...process.env, PATH: `${memory.folder}:${process.env.PATH}` };
const loadAtStart = load();

const results = [];
let call = 0;
for (const rate of rates) {
  const label = rate.replace("/", "_");
  const media = { aRoll: `media/a-roll-${label}.mp4`, bRoll: `media/b-roll-${label}.mp4` };
  for (const [file, relative] of [
    [cachedMedia(`a-roll-${kSeconds}s-1920x1080-${label}fps.mp4`, "testsrc2", "1920x1080", rate, 440), media.aRoll],
    [cachedMedia(`b-roll-${kSeconds}s-1280x720-${label}fps.mp4`, "testsrc", "1280x720", rate, 660), media.bRoll],
  ]) {
    linkInto(workspace, file, relative);
  }
  for (const [toolKey, tool] of Object.entries(kTools)) {
    const step = `${toolKey} at ${rate} fps`;
    // A first call of each engine: its render command, and its output for the picture check.
    const first = {};
    for (const [side, engine] of Object.entries(engines)) {
      let report;
      const render = await loggedRenderArguments(engine, workspace, join(scratch, `logging-${call}`), async (session) => {
        const answer = await session.request("tools/call",
          { name: tool.name, arguments: tool.args(media, `first-${side}-${call++}.mp4`) });
        if (answer.result?.isError !== false) throw new Error(JSON.stringify(answer));
        report = JSON.parse(answer.result.content[0].text);
        return report;
      });
      const output = join(workspace, report.output_path);
      first[side] = { render, reencode: plainReencodeArguments(render, join(workspace, media.aRoll)),
        frames: framemd5(output) };
      rmSync(output, { force: true });
      progress(`${step}, ${side}: base chain ${baseChain(render)}`);
    }
    const reencodeArguments = first.after.reencode;
    if (first.before.reencode.join(" ") !== reencodeArguments.join(" ")) {
      throw new Error(`the engines encode differently: ${first.before.reencode.join(" ")} | ${reencodeArguments.join(" ")}`);
    }
    const checksums = (side) => first[side].frames.split("\n").filter((line) => line && !line.startsWith("#"));
    const pictures = { before_frames: checksums("before").length, after_frames: checksums("after").length,
      identical: first.before.frames === first.after.frames };
    progress(`${step}: pictures ${pictures.identical ? "identical" : "differ"} (${pictures.before_frames} and ` +
      `${pictures.after_frames} frames); re-encode: ffmpeg ${reencodeArguments.join(" ")} <output>`);

    const samples = [];
    for (let round = 0; round < runs; round++) {
      const sample = {};
      const engineCall = (side) => async () => {
        const outputName = `${toolKey}-${label}-${side}-${call++}.mp4`;
        const timed = await timedToolCall({ kadrel: engines[side], workspace, env, tools: memory, name: tool.name,
          args: tool.args(media, outputName), limitSeconds });
        if (timed.stopped || timed.error) throw new Error(`${step}, ${side}: ${JSON.stringify(timed.stopped ?? timed.error)}`);
        rmSync(join(artifacts, outputName), { force: true });
        // The render: the largest of the call's FFmpeg runs.
        const render = timed.runs.filter((run) => run.program === "ffmpeg").reduce((a, b) => (b.maxKb > a.maxKb ? b : a));
        sample[side] = { ms: timed.ms, renderMs: render.end - render.start, cpu: render.cpuSeconds,
          renderKb: render.maxKb, childrenKb: timed.childrenKb };
      };
      const reencode = async () => {
        const mark = memory.mark();
        const output = join(scratch, `reencode-${call++}.mp4`);
        const started = performance.now();
        await runToEnd(memory.ffmpeg, [...reencodeArguments, output]);
        const run = memory.runsSince(mark).at(-1);
        const ms = performance.now() - started;
        sample.reencode = { ms, renderMs: ms, cpu: run.cpuSeconds, renderKb: run.maxKb };
        rmSync(output, { force: true });
      };
      await timeInTurn(round, [engineCall("before"), engineCall("after"), reencode]);
      samples.push(sample);
      progress(`${step} (round ${round + 1} of ${runs}, load ${load()}): ` +
        ["before", "after", "reencode"].map((side) => `${side} ${seconds3(sample[side].ms)} s ` +
          `(render ${seconds3(sample[side].renderMs)} s, ${sample[side].cpu.toFixed(1)} cpu-s) ` +
          `${mb(sample[side].renderKb)} MB`).join(", "));
    }
    const of = (pick) => median(samples.map(pick));
    results.push({
      step,
      runs,
      median_s: { before: seconds3(of((s) => s.before.ms)), after: seconds3(of((s) => s.after.ms)),
        reencode: seconds3(of((s) => s.reencode.ms)) },
      time_over_reencode: { before: of((s) => ratio(s.before.ms, s.reencode.ms)),
        after: of((s) => ratio(s.after.ms, s.reencode.ms)) },
      time_after_over_before: of((s) => ratio(s.after.ms, s.before.ms)),
      median_render_s: { before: seconds3(of((s) => s.before.renderMs)), after: seconds3(of((s) => s.after.renderMs)) },
      median_render_cpu_s: { before: of((s) => s.before.cpu), after: of((s) => s.after.cpu),
        reencode: of((s) => s.reencode.cpu) },
      render_cpu_over_reencode: { before: of((s) => ratio(s.before.cpu, s.reencode.cpu)),
        after: of((s) => ratio(s.after.cpu, s.reencode.cpu)) },
      render_cpu_after_over_before: of((s) => ratio(s.after.cpu, s.before.cpu)),
      median_render_peak_mb: { before: mb(of((s) => s.before.renderKb)), after: mb(of((s) => s.after.renderKb)),
        reencode: mb(of((s) => s.reencode.renderKb)) },
      render_peak_over_reencode: { before: of((s) => ratio(s.before.renderKb, s.reencode.renderKb)),
        after: of((s) => ratio(s.after.renderKb, s.reencode.renderKb)) },
      render_peak_after_over_before: of((s) => ratio(s.after.renderKb, s.before.renderKb)),
      median_children_peak_mb: { before: mb(of((s) => s.before.childrenKb)), after: mb(of((s) => s.after.childrenKb)) },
      base_chain: { before: baseChain(first.before.render), after: baseChain(first.after.render) },
      reencode_command: ["ffmpeg", ...reencodeArguments.map((arg) => (arg.endsWith(".mp4") ? "<a-roll>" : arg)),
        "<output>"].join(" "),
      pictures,
      samples: samples.map((s) => Object.fromEntries(Object.entries(s).map(([side, one]) =>
        [side, { s: seconds3(one.ms), render_s: seconds3(one.renderMs), cpu_s: one.cpu, render_mb: mb(one.renderKb),
          ...(one.childrenKb ? { children_mb: mb(one.childrenKb) } : {}) }]))),
    });
  }
}
rmSync(scratch, { recursive: true, force: true });
console.log(JSON.stringify({ load_at_start: loadAtStart, load_at_end: load(), results }, null, 2));
