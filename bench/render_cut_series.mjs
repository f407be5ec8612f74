// Keep-range renders by the number of ranges: video_render_cut of a generated talk (1280x720,
// 30 fps, speech-like AAC at 48 kHz; ten minutes unless told otherwise) keeping about 60% of
// it in 1, 100, 1,000 and 3,000 ranges, and video_remove_silence of the same talk (about one
// silence every two seconds at its defaults). Each call is paired in the same run with one
// plain FFmpeg re-encode of the whole input with the engine's own encoder settings, the order
// within a pair swapping every step. Not a test: numbers and printed checks only.
// Run through render_cut.mjs: node bench/render_cut.mjs <kadrel> series [clip_seconds]
// [steps] [limit_seconds]; a step is a range count or "silence".
//
// Per step: the call's wall time against the re-encode's; the peak resident memory of the
// engine's FFmpeg and FFprobe children (the largest sum over runs alive at once) against the
// re-encode's; and the output's truth: its audio and video streams within one AAC frame of
// each other, and its duration within one video frame of the sum of the ranges the result
// says it kept. A call without an answer within the limit is stopped with every child it
// started and recorded as such.
import { execFileSync } from "node:child_process";
import { copyFileSync, linkSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { memoryLoggingTools, overlappingPeakKb } from "./child_memory.mjs";
import { loggedRenderArguments } from "./logged_render.mjs";
import { startSession } from "./mcp_session.mjs";
import { runToEnd, timePair } from "./render_timing.mjs";
import { seededRandom, speechClip } from "./speech_clip.mjs";
import { describeRun, mb, plainReencodeArguments, timedToolCall } from "./timed_call.mjs";

const kInputPath = "media/talk.mp4";
const kAacFrameSamples = 1024;
const seconds3 = (ms) => Number((ms / 1000).toFixed(3));
const ratio = (a, b) => Number((a / b).toFixed(3));

// `count` ranges keeping 60% of `seconds`, one in each equal slice of the input, of varying
// lengths at varying places. Edges are whole milliseconds, as word times and review handles
// give them, and never on a 30 fps frame boundary (those fall on whole milliseconds only
// every 100 ms); lengths are mostly not whole frames either.
export function keepRanges(count, seconds) {
  const random = seededRandom(count);
  const slice = seconds / count;
  const weights = Array.from({ length: count }, () => 0.7 + 0.6 * random());
  const scale = (0.6 * count) / weights.reduce((sum, weight) => sum + weight, 0);
  const margin = 0.01 * slice;
  const offGrid = (time) => {
    const milliseconds = Math.round(time * 1000);
    return (milliseconds % 100 === 0 ? milliseconds + 1 : milliseconds) / 1000;
  };
  const ranges = weights.map((weight, i) => {
    const length = slice * weight * scale;
    const from = slice * i + margin + (slice - 2 * margin - length) * random();
    return [offGrid(from), offGrid(from + length)];
  });
  ranges.forEach(([start, end], i) => {
    if (!(start < end) || (i > 0 && start < ranges[i - 1][1]) || end > seconds) {
      throw new Error(`${count} millisecond ranges do not fit in ${seconds} s`);
    }
  });
  return ranges;
}

function probe(file) {
  return JSON.parse(execFileSync("ffprobe", ["-v", "error", "-show_entries",
    "stream=codec_type,duration,sample_rate,r_frame_rate:format=duration", "-of", "json", file], { encoding: "utf8" }));
}

function frameSeconds(rate) {
  const [numerator, denominator = "1"] = rate.split("/");
  return Number(denominator) / Number(numerator);
}

// The output's streams against each other and its duration against the kept ranges.
function outputTruth(file, keptSeconds, videoFrameSeconds) {
  const facts = probe(file);
  const video = facts.streams.find((stream) => stream.codec_type === "video");
  const audio = facts.streams.find((stream) => stream.codec_type === "audio");
  const duration = Number(facts.format.duration);
  const aacFrameMs = (1000 * kAacFrameSamples) / Number(audio.sample_rate);
  const streamsApartMs = 1000 * (Number(audio.duration) - Number(video.duration));
  const beyondKeptMs = 1000 * (duration - keptSeconds);
  const frameMs = 1000 * videoFrameSeconds;
  const verdict = (ok, figure) => `${ok ? "pass" : "FAIL"} (${figure >= 0 ? "+" : ""}${figure.toFixed(1)} ms)`;
  return {
    video_seconds: Number(video.duration),
    audio_seconds: Number(audio.duration),
    output_seconds: duration,
    kept_seconds: Number(keptSeconds.toFixed(6)),
    checks: {
      [`audio minus video within one AAC frame (${aacFrameMs.toFixed(1)} ms)`]:
        verdict(Math.abs(streamsApartMs) <= aacFrameMs, streamsApartMs),
      [`output minus kept ranges within one frame (${frameMs.toFixed(1)} ms)`]:
        verdict(Math.abs(beyondKeptMs) <= frameMs, beyondKeptMs),
    },
  };
}

export async function cutSeries(kadrel, { seconds, steps, limitSeconds }) {
  const progress = (line) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${line}`);
  progress(`clip of ${seconds} s (cached after its first run)`);
  const clip = await speechClip(seconds);
  const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-cut-series-"));
  const workspace = join(scratch, "workspace");
  mkdirSync(join(workspace, "media"), { recursive: true });
  const input = join(workspace, kInputPath);
  try {
    linkSync(clip, input);
  } catch {
    copyFileSync(clip, input);
  }
  const inputFacts = probe(input);
  const inputSeconds = Number(inputFacts.format.duration);
  const videoFrameSeconds = frameSeconds(inputFacts.streams.find((stream) => stream.codec_type === "video").r_frame_rate);
  const artifacts = join(workspace, ".marlet", "artifacts");
  const tools = memoryLoggingTools(join(scratch, "memory-tools"));
  const env = { ...process.env, PATH: `${tools.folder}:${process.env.PATH}` };

  const callTool = async (engine, name, args) => {
    const answer = await engine.request("tools/call", { name, arguments: args });
    if (answer.result?.isError !== false) throw new Error(`${name}: ${JSON.stringify(answer)}`);
    return JSON.parse(answer.result.content[0].text);
  };
  // The encoder settings, from a short cut with a logging ffmpeg.
  const render = await loggedRenderArguments(kadrel, workspace, join(scratch, "logging-tools"),
    (engine) => callTool(engine, "video_render_cut",
      { input_path: kInputPath, output_name: "calibration.mp4", keep_ranges: [[1.001, 3.017]] }));
  const reencodeArguments = plainReencodeArguments(render, input);
  const detectionSession = startSession(kadrel, workspace);
  await detectionSession.initialize();
  const detection = await callTool(detectionSession, "video_detect_silence", { input_path: kInputPath });
  await detectionSession.close();
  progress(`${detection.silence_count} silences at the defaults; re-encode: ffmpeg ${reencodeArguments.join(" ")} <output>`);

  const results = [];
  let reencodeTruth;
  for (const [index, step] of steps.entries()) {
    const silence = step === "silence";
    const name = silence ? "video_remove_silence" : "video_render_cut";
    const outputName = silence ? `silence-removed-${index}.mp4` : `cut-${step}-${index}.mp4`;
    const args = silence
      ? { input_path: kInputPath, output_name: outputName }
      : { input_path: kInputPath, output_name: outputName, keep_ranges: keepRanges(Number(step), inputSeconds) };
    const label = silence ? "remove_silence" : `render_cut, ${step} ranges`;
    let call;
    let reencode;
    const runCall = async () => {
      progress(`${label}: engine call`);
      call = await timedToolCall({ kadrel, workspace, env, tools, name, args, limitSeconds });
    };
    const runReencode = async () => {
      progress(`${label}: re-encode`);
      const mark = tools.mark();
      const output = join(scratch, `reencode-${index}.mp4`);
      const started = performance.now();
      await runToEnd(tools.ffmpeg, [...reencodeArguments, output]);
      reencode = { ms: performance.now() - started, peakKb: overlappingPeakKb(tools.runsSince(mark)) };
      reencodeTruth ??= outputTruth(output, inputSeconds, videoFrameSeconds);
      rmSync(output, { force: true });
    };
    await timePair(index, runCall, runReencode);

    const entry = { series: silence ? "video_remove_silence" : "video_render_cut" };
    if (!silence) entry.ranges = Number(step);
    entry.reencode_s = seconds3(reencode.ms);
    entry.reencode_peak_mb = mb(reencode.peakKb);
    if (call.stopped) {
      Object.assign(entry, call.stopped);
    } else if (call.error) {
      Object.assign(entry, { call_s: seconds3(call.ms), error: call.error });
    } else {
      const kept = call.report.kept_ranges;
      const keptSeconds = kept.reduce((sum, range) => sum + range.end_seconds - range.start_seconds, 0);
      Object.assign(entry, {
        kept_ranges: kept.length,
        call_s: seconds3(call.ms),
        time_ratio: ratio(call.ms, reencode.ms),
        children_peak_mb: mb(call.childrenKb),
        memory_ratio: ratio(call.childrenKb, reencode.peakKb),
        engine_process_peak_mb: mb(call.engineKb ?? 0),
        children: call.runs.map(describeRun),
        output: outputTruth(join(artifacts, outputName), keptSeconds, videoFrameSeconds),
        engine_output_seconds: call.report.output_duration_seconds,
      });
    }
    rmSync(join(artifacts, outputName), { force: true });
    results.push(entry);
    progress(`${label}: ${entry.call ?? entry.error ?? `${entry.call_s} s (x${entry.time_ratio}), ` +
      `children ${entry.children_peak_mb} MB (x${entry.memory_ratio})`}; re-encode ${entry.reencode_s} s, ` +
      `${entry.reencode_peak_mb} MB`);
  }
  rmSync(scratch, { recursive: true, force: true });

  console.log(JSON.stringify({
    clip: { path: clip, seconds: inputSeconds, silences_at_defaults: detection.silence_count },
    reencode_command: ["ffmpeg", ...reencodeArguments.map((arg) => (arg === input ? "<input>" : arg)), "<output>"].join(" "),
    // The same checks on the first re-encode: what a plain encode of the whole input shows.
    reencode_output: reencodeTruth,
    limit_seconds: limitSeconds,
    targets: "time_ratio <= 1.1 for every step; memory_ratio <= 1.5 for every range count; at 3,000 ranges both output checks pass",
    steps: results,
  }, null, 2));
}
