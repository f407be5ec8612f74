// video_render_cut of a generated 60-second 1280x720 clip with three keep ranges, against the
// same FFmpeg command line run alone; wall-time medians and their ratio. Not a test: numbers only.
// usage: node bench/render_cut.mjs <kadrel> [runs=5]
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const [kadrel, runsText = "5"] = process.argv.slice(2);
if (!kadrel) {
  console.error("usage: node bench/render_cut.mjs <kadrel> [runs]");
  process.exit(2);
}
const runs = Number(runsText);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const workspace = mkdtempSync(join(tmpdir(), "zuvo-bench-cut-"));
mkdirSync(join(workspace, "media"));
const input = join(workspace, "media", "long-take.mp4");
execFileSync("ffmpeg", [
  "-hide_banner", "-nostdin", "-loglevel", "error",
  "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=60",
  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60",
  "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", input,
]);
const ranges = [[2, 14], [20, 33.5], [41, 55]];

// The engine's command for this cut on a machine without VideoToolbox ("auto" falls back to
// "-hwaccel none" and libx264 draft); keep in step with the keep-range render.
const seconds = (value) => value.toFixed(6);
function keepRangesGraph() {
  const parts = [];
  let labels = "";
  ranges.forEach(([start, end], i) => {
    const fade = Math.min(0.005, (end - start) / 2);
    parts.push(`[0:v]trim=start=${seconds(start)}:end=${seconds(end)},setpts=PTS-STARTPTS[v${i}]`);
    parts.push(`[0:a]atrim=start=${seconds(start)}:end=${seconds(end)},asetpts=PTS-STARTPTS,` +
      `afade=t=in:st=0:d=${seconds(fade)}:curve=hsin,afade=t=out:st=${seconds(end - start - fade)}:d=${seconds(fade)}:curve=hsin[a${i}]`);
    labels += `[v${i}][a${i}]`;
  });
  parts.push(`${labels}concat=n=${ranges.length}:v=1:a=1[outv][outa]`);
  return parts.join(";");
}
const ffmpegAlone = (output) => [
  "-hide_banner", "-nostdin", "-noautorotate", "-loglevel", "debug", "-nostats", "-hwaccel", "none", "-i", input,
  "-filter_complex", keepRangesGraph(), "-map", "[outv]", "-map", "[outa]",
  "-c:v", "libx264", "-preset", "ultrafast", "-crf", "28", "-c:a", "aac", "-b:a", "160k",
  "-movflags", "+faststart", "-y", output,
];

function run(program, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ["ignore", "ignore", "ignore"] });
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`${program} exited ${code}`))));
  });
}

function session() {
  const child = spawn(kadrel, [], { env: { ...process.env, MARLET_ROOT: workspace }, stdio: ["pipe", "pipe", "ignore"] });
  const waiting = new Map();
  createInterface({ input: child.stdout }).on("line", (line) => {
    const message = JSON.parse(line);
    waiting.get(message.id)?.(message);
    waiting.delete(message.id);
  });
  let next = 1;
  const request = (method, params = {}) =>
    new Promise((resolve) => {
      const id = next++;
      waiting.set(id, resolve);
      child.stdin.write(JSON.stringify({ jsonrpc: "2.0", id, method, params }) + "\n");
    });
  return { child, request };
}

// Alternated, so a change in machine load touches both series alike.
const { child, request } = session();
await request("initialize", { protocolVersion: "2025-11-25", capabilities: {}, clientInfo: { name: "bench", version: "1" } });
const alone = [];
const engine = [];
for (let i = 0; i < runs; i++) {
  let started = performance.now();
  await run("ffmpeg", ffmpegAlone(join(workspace, `alone-${i}.mp4`)));
  alone.push(performance.now() - started);

  started = performance.now();
  const answer = await request("tools/call", {
    name: "video_render_cut",
    arguments: { input_path: "media/long-take.mp4", output_name: `cut-${i}.mp4`, keep_ranges: ranges },
  });
  engine.push(performance.now() - started);
  if (answer.result?.isError !== false) throw new Error(JSON.stringify(answer));
}
child.stdin.end();
await new Promise((resolve) => child.on("exit", resolve));
rmSync(workspace, { recursive: true, force: true });

const engineMedian = median(engine);
const aloneMedian = median(alone);
console.log(JSON.stringify({
  engine_render_cut_ms_median: Number(engineMedian.toFixed(1)),
  ffmpeg_alone_ms_median: Number(aloneMedian.toFixed(1)),
  ratio: Number((engineMedian / aloneMedian).toFixed(3)),
  engine_ms: engine.map((ms) => Number(ms.toFixed(1))),
  ffmpeg_alone_ms: alone.map((ms) => Number(ms.toFixed(1))),
  runs,
}, null, 2));
