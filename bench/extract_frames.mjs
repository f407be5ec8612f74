// video_extract_frames of 12 timestamps against one timestamp, from a generated 1080p clip; the
// frames run side by side, so twelve should cost little more than one where there are cores for
// them. Calls alternate (the order swapping every run) in one session; medians in ms. Not a test.
// usage: node bench/extract_frames.mjs <kadrel> [runs=7]
import { execFileSync } from "node:child_process";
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
for (let i = 0; i < runs; i++) {
  // One frame at a time that the twelve also take, so both seek alike.
  const single = () => extract(`one-${i}`, [twelve[i % twelve.length]]).then((t) => one.push(t));
  const all = () => extract(`twelve-${i}`, twelve).then((t) => many.push(t));
  if (i % 2 === 0) {
    await single();
    await all();
  } else {
    await all();
    await single();
  }
}
await engine.close();
rmSync(scratch, { recursive: true, force: true });

console.log(JSON.stringify({
  one_frame_ms_median: ms(median(one)),
  twelve_frames_ms_median: ms(median(many)),
  ratio: Number((median(many) / median(one)).toFixed(3)),
  cores_available: availableParallelism(),
  one_frame_ms: one.map(ms),
  twelve_frames_ms: many.map(ms),
  runs,
}, null, 2));
