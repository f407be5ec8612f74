// video_extract_frames of 12 timestamps against one timestamp, from a generated 1080p clip; the
// frames run side by side, so twelve should cost little more than one where there are cores for
// them. Calls alternate (the order swapping every run) in one session; medians in ms. Not a test.
// The same children run straight from here (the probe beside the decode probe, then the frames
// as many at once as there are cores) give the floor the engine's ratio is held against.
// usage: node bench/extract_frames.mjs <kadrel> [runs=7]
import { execFile, execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { join } from "node:path";

import { median, startSession } from "./mcp_session.mjs";

const [kadrel, runsText = "7"] = process.argv.slice(2);
if (!kadrel) {
  console.error("usage: node bench/extract_frames.mjs <kadrel> [runs]");
  process.exit(2);
}
const runs = Number(runsText);
const ms = (value) => Number(value.toFixed(1));

const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-frames-"));
mkdirSync(join(scratch, "media"));
execFileSync("ffmpeg", [
  "-hide_banner", "-nostdin", "-loglevel", "error",
  "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=24",
  "-c:v", "libx264", "-preset", "veryfast", "-g", "60", "-pix_fmt", "yuv420p", join(scratch, "media", "hd.mp4"),
]);
const twelve = Array.from({ length: 12 }, (_, i) => 0.9 + i * 1.9);

const input = join(scratch, "media", "hd.mp4");
const run = (program, args) => new Promise((resolve, reject) => {
  execFile(program, args, { maxBuffer: 64 << 20 }, (error) => (error ? reject(error) : resolve()));
});
// The engine's children for one call, as it starts them.
async function extractDirectly(prefix, timestamps) {
  const started = performance.now();
  await Promise.all([
    run("ffprobe", ["-v", "error", "-show_entries", "format=duration:stream=codec_type,width,height", "-of", "json", input]),
    run("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "debug", "-nostats", "-i", input,
      "-map", "0:v:0", "-frames:v", "1", "-an", "-f", "null", "-"]),
  ]);
  const queue = timestamps.map((t, i) => [t, join(scratch, `${prefix}-${i}.jpg`)]);
  const lane = async () => {
    for (let next = queue.shift(); next; next = queue.shift()) {
      await run("ffmpeg", ["-hide_banner", "-nostdin", "-y", "-ss", next[0].toFixed(6), "-loglevel", "debug",
        "-nostats", "-hwaccel", "none", "-i", input, "-map", "0:v:0", "-frames:v", "1", "-q:v", "2",
        "-update", "1", next[1]]);
    }
  };
  await Promise.all(Array.from({ length: Math.min(availableParallelism(), timestamps.length) }, lane));
  return performance.now() - started;
}

const engine = startSession(kadrel, scratch);
await engine.initialize();
async function extract(prefix, timestamps) {
  const started = performance.now();
  const answer = await engine.request("tools/call", {
    name: "video_extract_frames",
    arguments: { input_path: "media/hd.mp4", timestamps_seconds: timestamps, output_prefix: prefix },
  });
  if (answer.result?.isError !== false) throw new Error(JSON.stringify(answer));
  return performance.now() - started;
}
const one = [];
const many = [];
const directOne = [];
const directMany = [];
for (let i = 0; i < runs; i++) {
  // One frame at a time that the twelve also take, so both seek alike.
  const single = () => extract(`one-${i}`, [twelve[i % twelve.length]]).then((t) => one.push(t));
  const all = () => extract(`twelve-${i}`, twelve).then((t) => many.push(t));
  const directSingle = () => extractDirectly(`d1-${i}`, [twelve[i % twelve.length]]).then((t) => directOne.push(t));
  const directAll = () => extractDirectly(`d12-${i}`, twelve).then((t) => directMany.push(t));
  const order = [single, all, directSingle, directAll];
  if (i % 2 === 1) order.reverse();
  for (const step of order) await step();
}
await engine.close();
rmSync(scratch, { recursive: true, force: true });

console.log(JSON.stringify({
  one_frame_ms_median: ms(median(one)),
  twelve_frames_ms_median: ms(median(many)),
  ratio: Number((median(many) / median(one)).toFixed(3)),
  direct_one_frame_ms_median: ms(median(directOne)),
  direct_twelve_frames_ms_median: ms(median(directMany)),
  direct_ratio: Number((median(directMany) / median(directOne)).toFixed(3)),
  cores_available: availableParallelism(),
  one_frame_ms: one.map(ms),
  twelve_frames_ms: many.map(ms),
  runs,
}, null, 2));
