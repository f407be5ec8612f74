// Opening a review page: video_open_audio_review of a review of 100 pending sounds on a
// generated 6-minute and 60-minute recording, until the tool answers and the page is served,
// against one FFmpeg decode of the same recording's audio (mono 8000 Hz floats, as the page's
// overview waveform decodes it). Runs interleave: for each length, an opening, then the decode,
// the order swapping every run, so a change in machine load touches both series alike. With a
// second engine (today's build, say), its openings join the same rotation.
// Wall-time medians and ratios. Not a test: numbers only.
// usage: node bench/review_opening.mjs <kadrel> [runs=3] [lengths=360,3600] [other_kadrel]
//
// The media, samples, review and presentation are generated in a scratch folder and removed at
// the end: a 640x360 recording with stereo 48 kHz AAC sound, and a 3-second 24-bit WAV sample
// per sound cut from it as the sound review cuts them.
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { createReadStream, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

import { median, startSession } from "./mcp_session.mjs";

const run = promisify(execFile);
const [kadrel, runsText = "3", lengthsText = "360,3600", otherKadrel] = process.argv.slice(2);
if (!kadrel) {
  console.error("usage: node bench/review_opening.mjs <kadrel> [runs] [lengths] [other_kadrel]");
  process.exit(2);
}
const runs = Number(runsText);
const lengths = lengthsText.split(",").map(Number);
const kSounds = 100;
const kSampleSeconds = 3;
const ffmpeg = (...args) => run("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "error", ...args],
  { maxBuffer: 1 << 20 });

async function sha256(path) {
  const hash = createHash("sha256");
  for await (const chunk of createReadStream(path)) hash.update(chunk);
  return hash.digest("hex");
}

// A recording of `seconds` with a review of 100 pending sounds spread over it, each with its sample.
async function layOutWorkspace(scratch, seconds) {
  const workspace = join(scratch, `workspace-${seconds}`);
  const artifacts = join(workspace, ".marlet", "artifacts");
  mkdirSync(artifacts, { recursive: true });
  mkdirSync(join(workspace, "media"));
  const recording = join(workspace, "media", "talk.mp4");
  // Speech-like sound: a tone under pink noise whose level swells every few seconds.
  await ffmpeg("-f", "lavfi", "-i", `testsrc2=size=640x360:rate=25:duration=${seconds}`,
    "-f", "lavfi", "-i", `anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=180:sample_rate=48000:duration=${seconds}`,
    "-filter_complex", "[1:a][2:a]amix=inputs=2,volume='0.5+0.4*sin(t*1.3)':eval=frame,aformat=channel_layouts=stereo[a]",
    "-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
    "-c:a", "aac", "-b:a", "128k", recording);
  const events = [];
  for (let i = 0; i < kSounds; i++) {
    const start = Math.round(((i + 0.5) * seconds / kSounds) * 1000) / 1000;
    const sampleStart = Math.max(0, Math.min(start - 1, seconds - kSampleSeconds));
    events.push({
      id: `inhale-${i + 1}`, candidate: { start_seconds: start, end_seconds: start + 0.4, evidence: "audible intake" },
      decision: "pending", sample_path: `.marlet/artifacts/take-inhale-${i + 1}.wav`,
      sample_source_start_seconds: sampleStart,
    });
  }
  // The samples as the sound review writes them: 24-bit PCM at the source's rate and channels.
  for (let i = 0; i < events.length; i += 8) {
    await Promise.all(events.slice(i, i + 8).map((event) => ffmpeg("-ss", String(event.sample_source_start_seconds),
      "-i", recording, "-t", String(kSampleSeconds), "-vn", "-c:a", "pcm_s24le", "-y", join(workspace, event.sample_path))));
  }
  const sha = await sha256(recording);
  writeFileSync(join(artifacts, "take.json"), JSON.stringify({
    schema_version: 1, input_path: "media/talk.mp4", source_sha256: sha, duration_seconds: seconds, events,
  }));
  const rows = events.map((event) => ({
    id: event.id, event_id: event.id, label: "Possible requested sound", sample_path: event.sample_path,
    source_start_seconds: event.sample_source_start_seconds, duration_seconds: kSampleSeconds, locator_seconds: null,
    note: "audible intake",
  }));
  writeFileSync(join(artifacts, "take-presentation.json"), JSON.stringify({ source_sha256: sha, rows }));
  return { workspace, recording, events };
}

// The tool call until its answer, then GET "/" read whole; the child is ended by its pid.
async function openReview(engine, { workspace, events }) {
  const session = startSession(engine, workspace);
  await session.initialize();
  const started = performance.now();
  const answer = await session.request("tools/call", {
    name: "video_open_audio_review",
    arguments: {
      review_path: ".marlet/artifacts/take.json",
      presentation_path: ".marlet/artifacts/take-presentation.json",
      trigger: { kind: "explicit_manual", user_request: "let me listen to every sound" },
      triage: events.map((event) => ({
        event_id: event.id, disposition: "needs_human_review", acoustic_evidence: "a soft intake in the sample",
        rationale: "between two phrases",
      })),
    },
  });
  if (answer.result?.isError !== false) throw new Error(JSON.stringify(answer));
  const ready = JSON.parse(answer.result.content[0].text);
  const page = await fetch(`${ready.review_url}/`);
  const bytes = (await page.arrayBuffer()).byteLength;
  const elapsed = performance.now() - started;
  if (page.status !== 200) throw new Error(`GET / answered ${page.status}`);
  process.kill(ready.process_id, "SIGTERM");
  await session.close();
  return { ms: elapsed, pageBytes: bytes };
}

async function decodeAlone({ recording }) {
  const started = performance.now();
  await ffmpeg("-i", recording, "-vn", "-ac", "1", "-ar", "8000", "-f", "f32le", "-y", "/dev/null");
  return performance.now() - started;
}

const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-opening-"));
const engines = [["zuvo", kadrel], ...(otherKadrel ? [["other", otherKadrel]] : [])];
const results = [];
try {
  for (const seconds of lengths) {
    const generated = performance.now();
    const layout = await layOutWorkspace(scratch, seconds);
    console.error(`${seconds} s recording and ${kSounds} samples generated in ${((performance.now() - generated) / 1000).toFixed(1)} s`);
    const times = Object.fromEntries([...engines.map(([name]) => [name, []]), ["decode", []]]);
    let pageBytes = 0;
    for (let i = 0; i < runs; i++) {
      const steps = [...engines.map(([name, program]) => async () => {
        const opened = await openReview(program, layout);
        pageBytes = opened.pageBytes;
        times[name].push(opened.ms);
      }), async () => times.decode.push(await decodeAlone(layout))];
      if (i % 2 === 1) steps.reverse();
      for (const step of steps) await step();
      console.error(`run ${i + 1}: ` + Object.entries(times).map(([name, list]) => `${name} ${(list.at(-1) / 1000).toFixed(2)} s`).join(", "));
    }
    results.push({ seconds, times, pageBytes });
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
const s = (ms) => (ms / 1000).toFixed(2);
console.log(`| recording | runs | ${engines.map(([name]) => `${name} opening s`).join(" | ")} | one decode s | ${engines.map(([name]) => `${name} / decode`).join(" | ")} | page bytes |`);
console.log(`|---|---|${engines.map(() => "---|").join("")}---|${engines.map(() => "---|").join("")}---|`);
for (const { seconds, times, pageBytes } of results) {
  const decode = median(times.decode);
  console.log(`| ${seconds / 60} min | ${runs} | ${engines.map(([name]) => s(median(times[name]))).join(" | ")} | ${s(decode)} | ` +
    `${engines.map(([name]) => (median(times[name]) / decode).toFixed(2)).join(" | ")} | ${pageBytes} |`);
}
