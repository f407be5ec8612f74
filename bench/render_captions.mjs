// video_render_captions of a generated clip with AAC audio and N cues in one style (by default
// 60 seconds of 1920x1080 and 100 cues), against the same FFmpeg command line run alone;
// wall-time medians and their ratio, FFmpeg's peak resident memory, the share of the call spent
// planning and drawing cards, and, as information only, an FFmpeg libass burn-in of the same
// cues. Not a test: numbers only.
// usage: node bench/render_captions.mjs <kadrel> [runs=5] [cues=100] [seconds=60] [size=1920x1080]
//
// The command run alone is the engine's own: a first session renders once with a logging
// `ffmpeg` first on the search path, which keeps the argument list and copies the card images
// (and a graph script, if any) the command reads, since the render's scratch folder goes when
// it ends. Runs alternate, and the order within a pair swaps every run. Peaks come from GNU
// time (/usr/bin/time): of the engine's own FFmpeg child in that first session, and of each
// run alone.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";

import { median, startSession } from "./mcp_session.mjs";
import { runToEnd, stageMilliseconds, timePair } from "./render_timing.mjs";

const [kadrel, runsText = "5", cuesText = "100", secondsText = "60", size = "1920x1080"] = process.argv.slice(2);
if (!kadrel) {
  console.error("usage: node bench/render_captions.mjs <kadrel> [runs] [cues] [seconds] [size]");
  process.exit(2);
}
const runs = Number(runsText);
const ms = (value) => Number(value.toFixed(1));
const cueCount = Number(cuesText);
const clipSeconds = Number(secondsText);
const kTime = "/usr/bin/time";

const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-captions-"));
const workspace = join(scratch, "workspace");
mkdirSync(join(workspace, "media"), { recursive: true });
const input = join(workspace, "media", "talk.mp4");
execFileSync("ffmpeg", [
  "-hide_banner", "-nostdin", "-loglevel", "error",
  "-f", "lavfi", "-i", `testsrc2=size=${size}:rate=30:duration=${clipSeconds}`,
  "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${clipSeconds}`,
  "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", input,
]);

// Cues spread over the clip, each shown for 5/6 of its share (100 over 60 s: 0.5 s every 0.6 s).
const cueSpacing = clipSeconds / cueCount;
const cues = Array.from({ length: cueCount }, (_, i) => ({
  start_seconds: Number((i * cueSpacing).toFixed(3)),
  end_seconds: Number((i * cueSpacing + (cueSpacing * 5) / 6).toFixed(3)),
  text: `Caption number ${i + 1} says hello`,
}));
const style = { font: "sans", font_size_percent: 6, outline_px: 4, position: "bottom_center" };
const captionArguments = (outputName) => ({
  input_path: "media/talk.mp4",
  creative_prompt: "white bold captions along the bottom",
  cues,
  style,
  avoid_regions: [],
  output_name: outputName,
  response_detail: "full",
});

async function initialized(env) {
  const engine = startSession(kadrel, workspace, env);
  await engine.initialize();
  return engine;
}

async function caption(engine, outputName) {
  const answer = await engine.request("tools/call", {
    name: "video_render_captions",
    arguments: captionArguments(outputName),
  });
  if (answer.result?.isError !== false) throw new Error(JSON.stringify(answer));
  return JSON.parse(answer.result.content[0].text);
}

// The engine's render command, with the files it reads copied out of its scratch folder.
async function engineRenderArguments() {
  const tools = join(scratch, "logging-tools");
  const kept = join(scratch, "kept-inputs");
  mkdirSync(tools);
  mkdirSync(kept);
  const log = join(tools, "ffmpeg-arguments.jsonl");
  const peaks = join(tools, "ffmpeg-peaks.jsonl");
  const real = execFileSync("sh", ["-c", "command -v ffmpeg"], { encoding: "utf8" }).trim();
  const logger = [
    "const fs = require('fs'), path = require('path');",
    "const [log, kept, ...args] = process.argv.slice(2);",
    "const copied = args.map((arg, i) => {",
    "  const card = args[i - 1] === '-i' && arg.endsWith('.png');",
    "  if (!card && args[i - 1] !== '-filter_complex_script') return arg;",
    "  const to = path.join(kept, String(i) + '-' + path.basename(arg));",
    "  if (!arg.endsWith('%d.png')) {",
    "    fs.copyFileSync(arg, to);",
    "    return to;",
    "  }",
    // An image sequence: its folder's cards (links) copied as files, the pattern kept.
    "  const from = path.dirname(arg), into = path.join(kept, String(i) + '-sequence');",
    "  fs.mkdirSync(into);",
    "  for (const name of fs.readdirSync(from)) fs.copyFileSync(path.join(from, name), path.join(into, name));",
    "  return path.join(into, '%d.png');",
    "});",
    "fs.appendFileSync(log, JSON.stringify({ args, copied }) + '\\n');",
  ].join("\n");
  writeFileSync(join(tools, "logger.js"), logger);
  writeFileSync(join(tools, "ffmpeg"), [
    "#!/bin/sh",
    `node '${join(tools, "logger.js")}' '${log}' '${kept}' "$@"`,
    // One line per run: the output (the last argument) and the peak in KiB.
    `for last; do :; done`,
    `exec ${kTime} -a -o '${peaks}' -f "{\\"output\\": \\"$last\\", \\"peak_kib\\": %M}" '${real}' "$@"`,
    "",
  ].join("\n"));
  chmodSync(join(tools, "ffmpeg"), 0o755);
  const engine = await initialized({ ...process.env, PATH: `${tools}:${process.env.PATH}` });
  const report = await caption(engine, "calibration.mp4");
  await engine.close();
  const output = join(workspace, report.output_path);
  const render = readFileSync(log, "utf8").trim().split("\n").map((line) => JSON.parse(line))
    // The engine renders into a partial file beside the output and publishes it under its name.
    .find(({ args }) => (args.includes("-filter_complex") || args.includes("-filter_complex_script")) &&
      (args.at(-1) === output || args.at(-1).endsWith(`-${basename(output)}`)));
  if (!render) throw new Error("the engine's render did not run through the logging ffmpeg (bundled tools?)");
  // GNU time adds a line of its own for a run that failed (the decode probe may).
  const peak = readFileSync(peaks, "utf8").split("\n").filter((line) => line.startsWith("{"))
    .map((line) => JSON.parse(line)).find((run) => run.output === render.args.at(-1));
  return { args: render.copied, report, enginePeakMb: peak.peak_kib / 1024 };
}

// The same cues as ASS subtitles: the face, size and outline the engine drew its first card with.
function assFile(report) {
  const typography = report.cues[0].typography;
  const size = Math.round(typography.rendered_font_px);
  const outline = (style.outline_px * report.width) / 1080;
  const time = (seconds) => {
    const cs = Math.round(seconds * 100);
    const h = Math.floor(cs / 360000), m = Math.floor(cs / 6000) % 60, s = Math.floor(cs / 100) % 60;
    return `${h}:${String(m).padStart(2, "0")}:${String(s).padStart(2, "0")}.${String(cs % 100).padStart(2, "0")}`;
  };
  const lines = [
    "[Script Info]", "ScriptType: v4.00+", `PlayResX: ${report.width}`, `PlayResY: ${report.height}`, "",
    "[V4+ Styles]",
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, " +
      "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, " +
      "MarginR, MarginV, Encoding",
    `Style: Default,DejaVu Sans,${size},&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,` +
      `${outline.toFixed(1)},0,2,20,20,${Math.round(report.height * 0.08)},1`,
    "", "[Events]", "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
    ...cues.map((cue) => `Dialogue: 0,${time(cue.start_seconds)},${time(cue.end_seconds)},Default,,0,0,0,,${cue.text}`),
  ];
  const file = join(scratch, "cues.ass");
  writeFileSync(file, lines.join("\n") + "\n");
  return file;
}

const { args: renderArguments, report: calibration, enginePeakMb } = await engineRenderArguments();
// The encoder arguments the engine chose, for the libass burn-in.
const encoderStart = renderArguments.indexOf("-c:v");
const encoderEnd = renderArguments.findIndex((arg, i) => i > encoderStart && (arg === "-c:a" || arg === "-movflags"));
const encoderArguments = renderArguments.slice(encoderStart, encoderEnd);
const ass = assFile(calibration);
rmSync(join(workspace, ".marlet"), { recursive: true, force: true });

const engine = await initialized(process.env);
const alone = [];
const alonePeakMb = [];
const engineMs = [];
const libass = [];
const timeAlone = async (i) => {
  const peakFile = join(scratch, `alone-${i}.peak`);
  const started = performance.now();
  await runToEnd(kTime, ["-o", peakFile, "-f", "%M", "ffmpeg", ...renderArguments.slice(0, -1),
    join(scratch, `alone-${i}.mp4`)]);
  alone.push(performance.now() - started);
  alonePeakMb.push(Number(readFileSync(peakFile, "utf8").trim().split("\n").at(-1)) / 1024);
};
const timeEngine = async (i) => {
  const started = performance.now();
  await caption(engine, `captioned-${i}.mp4`);
  engineMs.push(performance.now() - started);
};
const timeLibass = async (i) => {
  const started = performance.now();
  await runToEnd("ffmpeg", ["-hide_banner", "-nostdin", "-y", "-i", input, "-vf", `subtitles=${ass}`, ...encoderArguments,
    "-c:a", "copy", "-movflags", "+faststart", join(scratch, `libass-${i}.mp4`)]);
  libass.push(performance.now() - started);
};
for (let i = 0; i < runs; i++) {
  await timePair(i, timeAlone, timeEngine);
  await timeLibass(i);
}
await engine.close();

const preparationMs = stageMilliseconds(workspace, "video_render_captions", "caption_preparation");
const renderInsideMs = stageMilliseconds(workspace, "video_render_captions", "caption_render");
rmSync(scratch, { recursive: true, force: true });
if (preparationMs.length !== runs || renderInsideMs.length !== runs) throw new Error("unexpected stage events");

const engineMedian = median(engineMs);
const aloneMedian = median(alone);
console.log(JSON.stringify({
  engine_render_captions_ms_median: ms(engineMedian),
  ffmpeg_alone_ms_median: ms(aloneMedian),
  ratio: Number((engineMedian / aloneMedian).toFixed(3)),
  engine_ffmpeg_peak_mb: ms(enginePeakMb),
  ffmpeg_alone_peak_mb_median: ms(median(alonePeakMb)),
  caption_preparation_ms_median: ms(median(preparationMs)),
  preparation_share_of_call: Number(median(preparationMs.map((prep, i) => prep / engineMs[i])).toFixed(4)),
  engine_ffmpeg_render_ms_median: ms(median(renderInsideMs)),
  libass_burn_in_ms_median: ms(median(libass)),
  overlay_over_libass_ratio: Number((aloneMedian / median(libass)).toFixed(3)),
  engine_ms: engineMs.map(ms),
  ffmpeg_alone_ms: alone.map(ms),
  libass_ms: libass.map(ms),
  ffmpeg_alone_peak_mb: alonePeakMb.map(ms),
  preparation_ms: preparationMs.map(ms),
  cards: calibration.cue_count,
  encoder_arguments: encoderArguments.join(" "),
  runs,
}, null, 2));
