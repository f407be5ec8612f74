// Children's memory of a cut whose ranges fall into 8 groups, each read from its own seek:
// eight 3 s ranges spread over an 8-minute 1920x1080 30 fps talk-like clip, against FFmpeg
// re-encoding the same 24 s in one read at the engine's draft settings. The two run
// interleaved, the order swapped every pair. `ffmpeg` and `ffprobe` first on the engine's
// search path run the real ones under GNU time (child_memory.mjs); the figure is the largest
// sum of peaks over children alive at once, against the re-encode's peak (target: at most
// 1.5). The clip is made once under $TMPDIR/zuvo-bench-position-clips, never in the
// repository. Not a test: numbers only.
//
// usage: node bench/read_groups_memory.mjs <kadrel> [runs=3]
import { spawn } from "node:child_process";
import { existsSync, linkSync, mkdirSync, mkdtempSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { memoryLoggingTools, overlappingPeakKb } from "./child_memory.mjs";
import { median, startSession } from "./mcp_session.mjs";
import { timePair } from "./render_timing.mjs";

const kSeconds = 480;
const kClip = join(tmpdir(), "zuvo-bench-position-clips", `position-talk-${kSeconds}s-1920x1080-30fps-v1.mp4`);
const kRanges = Array.from({ length: 8 }, (_, k) => [20 + k * 55, 23 + k * 55]);

function runFfmpeg(program, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, ["-hide_banner", "-nostdin", "-loglevel", "error", ...args],
      { stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => { stderr = (stderr + chunk).slice(-4000); });
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`ffmpeg exited ${code}: ${stderr}`))));
  });
}

async function clip() {
  if (existsSync(kClip)) return kClip;
  mkdirSync(join(tmpdir(), "zuvo-bench-position-clips"), { recursive: true });
  const partial = `${kClip}.${process.pid}.partial.mp4`;
  await runFfmpeg("ffmpeg", ["-f", "lavfi", "-i",
    `color=c=0x405060:s=1920x1080:r=30:d=${kSeconds},drawbox=x='mod(t*60,1800)':y=500:w=120:h=120:color=white:t=fill`,
    "-f", "lavfi", "-i", `anoisesrc=color=pink:seed=3:amplitude=0.3:sample_rate=48000:duration=${kSeconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-threads", "2", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
    "-shortest", partial]);
  renameSync(partial, kClip);
  return kClip;
}

const [kadrel, runsText = "3"] = process.argv.slice(2);
if (!kadrel) {
  console.error("usage: node bench/read_groups_memory.mjs <kadrel> [runs=3]");
  process.exit(2);
}
const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-groups-"));
const workspace = join(scratch, "workspace");
mkdirSync(join(workspace, "media"), { recursive: true });
linkSync(await clip(), join(workspace, "media/talk.mp4"));
const tools = memoryLoggingTools(join(scratch, "tools"));
const env = { ...process.env, PATH: `${tools.folder}:${process.env.PATH}` };
const sides = { cut: [], reencode: [] };
let call = 0;
for (let run = 0; run < Number(runsText); run++) {
  const cut = async () => {
    const mark = tools.mark();
    const started = performance.now();
    const engine = startSession(kadrel, workspace, env);
    await engine.initialize();
    const answer = await engine.request("tools/call", { name: "video_render_cut",
      arguments: { input_path: "media/talk.mp4", keep_ranges: kRanges, output_name: `groups-${call++}.mp4` } });
    await engine.close();
    if (answer.result?.isError !== false) throw new Error(JSON.stringify(answer));
    sides.cut.push({ ms: performance.now() - started, kb: overlappingPeakKb(tools.runsSince(mark)) });
  };
  const reencode = async () => {
    const mark = tools.mark();
    const started = performance.now();
    await runFfmpeg(tools.ffmpeg, ["-ss", String(kRanges[0][0]), "-i", join(workspace, "media/talk.mp4"), "-t", "24",
      "-c:v", "libx264", "-preset", "ultrafast", "-crf", "28", "-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart",
      "-y", join(scratch, `reencode-${call++}.mp4`)]);
    sides.reencode.push({ ms: performance.now() - started, kb: overlappingPeakKb(tools.runsSince(mark)) });
  };
  await timePair(run, cut, reencode);
  console.error(`run ${run}: cut ${JSON.stringify(sides.cut.at(-1))}, re-encode ${JSON.stringify(sides.reencode.at(-1))}`);
}
const mb = (kb) => Number((kb / 1024).toFixed(1));
const cutKb = median(sides.cut.map((one) => one.kb));
const reencodeKb = median(sides.reencode.map((one) => one.kb));
console.log(JSON.stringify({
  target: "children's peak at most 1.5 times the re-encode's",
  cut_children_peak_mb: sides.cut.map((one) => mb(one.kb)),
  reencode_peak_mb: sides.reencode.map((one) => mb(one.kb)),
  cut_s: sides.cut.map((one) => Number((one.ms / 1000).toFixed(2))),
  reencode_s: sides.reencode.map((one) => Number((one.ms / 1000).toFixed(2))),
  memory_ratio: Number((cutKb / reencodeKb).toFixed(2)),
}, null, 2));
rmSync(scratch, { recursive: true, force: true });
