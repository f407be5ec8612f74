// video_render_cut of a generated 60-second 1280x720 clip with three keep ranges, against the
// same FFmpeg command line run alone; wall-time medians and their ratio. Not a test: numbers only.
// usage: node bench/render_cut.mjs <kadrel> [runs=5]
//        node bench/render_cut.mjs <kadrel> series [clip_seconds=600] [steps=1,100,1000,3000,silence]
//                                  [limit_seconds=600]
// The second form is the range-count series of render_cut_series.mjs.
//
// The commands run alone are the engine's own: a first session runs the cut once with a logging
// `ffmpeg` first on the search path and keeps the render's argument list and that of its audio
// decoder, so the two can never drift apart. Run alone, the decoder's output goes straight into
// the render's audio input, uncut (the engine cuts it on the way). The timed session then runs
// without the logging. Runs alternate, so a change in machine load touches both series alike,
// and the order within a pair swaps every run. The engine's performance report splits its time
// into the FFmpeg render and the FFprobe runs around it: the input probe, with the frame listing
// beside it, and the output probe; the decode probe runs beside the input probe and is not
// measured on its own.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { loggedRenderChildren } from "./logged_render.mjs";
import { median, startSession } from "./mcp_session.mjs";
import { cutSeries } from "./render_cut_series.mjs";
import { runPipedToEnd, runToEnd, stageMilliseconds, timePair } from "./render_timing.mjs";

const usage = "usage: node bench/render_cut.mjs <kadrel> [runs]\n" +
  "       node bench/render_cut.mjs <kadrel> series [clip_seconds] [steps] [limit_seconds]";
const [kadrel, mode = "5", ...rest] = process.argv.slice(2);
if (!kadrel) {
  console.error(usage);
  process.exit(2);
}
if (mode === "series") {
  const [seconds = "600", steps = "1,100,1000,3000,silence", limit = "600"] = rest;
  await cutSeries(kadrel, { seconds: Number(seconds), steps: steps.split(","), limitSeconds: Number(limit) });
} else {
  await threeRanges(Number(mode));
}

async function threeRanges(runs) {
  const ms = (value) => Number(value.toFixed(1));

  const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-cut-"));
  const workspace = join(scratch, "workspace");
  mkdirSync(join(workspace, "media"), { recursive: true });
  const input = join(workspace, "media", "long-take.mp4");
  execFileSync("ffmpeg", [
    "-hide_banner", "-nostdin", "-loglevel", "error",
    "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=60",
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60",
    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", input,
  ]);
  const cutArguments = (outputName) => ({
    input_path: "media/long-take.mp4",
    output_name: outputName,
    keep_ranges: [[2, 14], [20, 33.5], [41, 55]],
  });

  async function initialized(env) {
    const engine = startSession(kadrel, workspace, env);
    await engine.initialize();
    return engine;
  }

  async function cut(engine, outputName) {
    const answer = await engine.request("tools/call", { name: "video_render_cut", arguments: cutArguments(outputName) });
    if (answer.result?.isError !== false) throw new Error(JSON.stringify(answer));
    return JSON.parse(answer.result.content[0].text);
  }

  const { render: renderArguments, audioSource } = await loggedRenderChildren(kadrel, workspace,
    join(scratch, "logging-tools"), (engine) => cut(engine, "calibration.mp4"));
  rmSync(join(workspace, ".marlet"), { recursive: true, force: true });
  const engine = await initialized(process.env);
  const alone = [];
  const engineMs = [];
  const timeAlone = async (i) => {
    const started = performance.now();
    const render = [...renderArguments.slice(0, -1), join(scratch, `alone-${i}.mp4`)];
    if (audioSource) {
      await runPipedToEnd({ program: "ffmpeg", args: audioSource }, { program: "ffmpeg", args: render });
    } else {
      await runToEnd("ffmpeg", render);
    }
    alone.push(performance.now() - started);
  };
  const timeEngine = async (i) => {
    const started = performance.now();
    await cut(engine, `cut-${i}.mp4`);
    engineMs.push(performance.now() - started);
  };
  for (let i = 0; i < runs; i++) {
    await timePair(i, timeAlone, timeEngine);
  }
  await engine.close();

  // What one FFprobe start-up costs on this host: the input and output probes each pay it,
  // and no engine work can make it smaller.
  const probeStartMs = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    await runToEnd("ffprobe", ["-hide_banner", "-version"]);
    probeStartMs.push(performance.now() - started);
  }

  const renderInsideMs = stageMilliseconds(workspace, "video_render_cut", "cut_render");
  const inspectMs = stageMilliseconds(workspace, "video_render_cut", "inspect");
  rmSync(scratch, { recursive: true, force: true });

  // Each cut runs the input probe with the frame listing beside it, then the output probe: the
  // longer of the first two and the third are subtracted.
  const aroundMs = engineMs.map((total, i) => total - renderInsideMs[i]);
  const probePairMs = engineMs.map((_, i) => Math.max(inspectMs[3 * i], inspectMs[3 * i + 1]) + inspectMs[3 * i + 2]);
  if (inspectMs.length !== 3 * runs || renderInsideMs.length !== runs) throw new Error("unexpected stage events");
  const engineMedian = median(engineMs);
  const aloneMedian = median(alone);
  console.log(JSON.stringify({
    engine_render_cut_ms_median: ms(engineMedian),
    ffmpeg_alone_ms_median: ms(aloneMedian),
    ratio: Number((engineMedian / aloneMedian).toFixed(3)),
    engine_ffmpeg_render_ms_median: ms(median(renderInsideMs)),
    engine_around_render_ms_median: ms(median(aroundMs)),
    engine_probe_ms_median: ms(median(inspectMs)),
    engine_two_probes_ms_median: ms(median(probePairMs)),
    ffprobe_start_only_ms_median: ms(median(probeStartMs)),
    // What the engine adds around the render beyond its own two FFprobe runs.
    engine_beyond_two_probes_ms_median: ms(median(aroundMs.map((around, i) => around - probePairMs[i]))),
    engine_around_render_ms: aroundMs.map(ms),
    engine_two_probes_ms: probePairMs.map(ms),
    engine_ms: engineMs.map(ms),
    ffmpeg_alone_ms: alone.map(ms),
    ffmpeg_command: ["ffmpeg", ...renderArguments.slice(0, -1), "<output>"].join(" "),
    ffmpeg_audio_source: audioSource ? ["ffmpeg", ...audioSource].join(" ") : null,
    runs,
  }, null, 2));
}
