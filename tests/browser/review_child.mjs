// The engine's own review child (`kadrel --review-ui`) on a generated workspace: a 12 s clip,
// a 3 s WAV sample per event, a review of pending breaths bound by the clip's real SHA-256 and
// its presentation, written as the sound review would. The child is ended by its pid.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "error", ...args]);

// The two breaths of every workspace: the card times read 00:01.00 and 00:09.50.
export const reviewEvents = [
  { id: "ev-1", start: 1, sampleStart: 0, label: "Breath 1" },
  { id: "ev-2", start: 9.5, sampleStart: 9, label: "Breath 2" },
];

let mediaFolder;
const folders = [];
const children = [];

// Made once per run, by one FFmpeg run, and copied into each workspace: the clip, and each
// event's sample cut from the same tone.
function media() {
  if (mediaFolder) return mediaFolder;
  mediaFolder = mkdtempSync(join(tmpdir(), "zuvo-browser-media-"));
  folders.push(mediaFolder);
  const samples = reviewEvents.flatMap((event) => ["-map", "1:a", "-ss", String(event.sampleStart), "-t", "3",
    "-c:a", "pcm_s16le", join(mediaFolder, `${event.id}.wav`)]);
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=12", "-f", "lavfi", "-i",
    "sine=frequency=440:sample_rate=48000:duration=12", "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset",
    "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", join(mediaFolder, "talk.mp4"), ...samples);
  return mediaFolder;
}

function layOutWorkspace(removalIntents) {
  const workspace = mkdtempSync(join(tmpdir(), "zuvo-browser-child-"));
  folders.push(workspace);
  const artifacts = join(workspace, ".marlet", "artifacts");
  mkdirSync(artifacts, { recursive: true });
  mkdirSync(join(workspace, "media"));
  copyFileSync(join(media(), "talk.mp4"), join(workspace, "media", "talk.mp4"));
  const events = reviewEvents.map((event) => {
    const sample = `.marlet/artifacts/take-${event.id}.wav`;
    copyFileSync(join(media(), `${event.id}.wav`), join(workspace, sample));
    return {
      id: event.id, candidate: { start_seconds: event.start, end_seconds: event.start + 0.5, evidence: "audible intake" },
      decision: "pending", sample_path: sample, sample_source_start_seconds: event.sampleStart,
    };
  });
  const sha = createHash("sha256").update(readFileSync(join(workspace, "media", "talk.mp4"))).digest("hex");
  writeFileSync(join(artifacts, "take.json"), JSON.stringify({
    schema_version: 1, input_path: "media/talk.mp4", source_sha256: sha, duration_seconds: 12, events,
    ...(removalIntents.length > 0 ? { removal_intents: removalIntents } : {}),
  }));
  const rows = events.map((event, i) => ({
    id: `row-${i + 1}`, event_id: event.id, label: reviewEvents[i].label, sample_path: event.sample_path,
    source_start_seconds: event.sample_source_start_seconds, duration_seconds: 3, locator_seconds: 1.2,
    note: "generated breath",
  }));
  writeFileSync(join(artifacts, "take-presentation.json"), JSON.stringify({ source_sha256: sha, rows }));
  return workspace;
}

// Starts `kadrel --review-ui` (with "--handoff" when asked) and reads its lines up to the
// ready line. Gives the page address, the workspace, the session (hand-off only) and `stop`.
// `removalIntents` go into the review as the ranges saved before.
export async function startReviewChild({ handoff = false, removalIntents = [] } = {}) {
  const kadrel = process.env.KADREL_BIN;
  assert.ok(kadrel, "KADREL_BIN names the engine whose review child is tested");
  const workspace = layOutWorkspace(removalIntents);
  const args = ["--review-ui", ".marlet/artifacts/take.json", ".marlet/artifacts/take-presentation.json"];
  if (handoff) args.push("--handoff");
  const child = spawn(kadrel, args, {
    cwd: workspace, env: { ...process.env, MARLET_ROOT: workspace }, stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, "SIGTERM");
    await exited;
  };
  children.push(stop);
  const ready = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on("line", (line) => {
      const message = JSON.parse(line);
      if (message.review_url) resolve(message);
    });
    exited.then(({ code, signal }) => reject(new Error(`review child ended before its ready line (${code ?? signal})`)));
  });
  const sessionFolder = ready.session_path ? join(workspace, ready.session_path) : null;
  return { url: ready.review_url, workspace, sessionPath: ready.session_path, sessionFolder, stop };
}

// Writes one of the session's files as the host or the worker would: new, never replaced
// (progress.json excepted).
export function writeSessionFile(child, name, value) {
  writeFileSync(join(child.sessionFolder, name), JSON.stringify(value), { flag: name === "progress.json" ? "w" : "wx" });
}

export function submittedReviewPath(child) {
  const submitted = join(child.sessionFolder, "submitted.json");
  return existsSync(submitted) ? JSON.parse(readFileSync(submitted, "utf8")).review_path : null;
}

export async function stopReviewChildren() {
  for (const stop of children.splice(0)) await stop();
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
  mediaFolder = undefined;
}
