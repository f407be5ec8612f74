// A review page opened through MCP by the built engine: its review child serves the page
// over HTTP, takes a posted form, and the wait tool reports the submission.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { firstJson, makeClipWithSounds, silence, tone } from "./clips.mjs";

const kadrel = process.env.KADREL_BIN;
assert.ok(kadrel, "KADREL_BIN names the engine to test");

let workspace;
let client;
// The review child's process id, once it is ready.
let reviewChild;

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// The child inherits the engine's standard error, which the client pipes: it must be gone
// before the client closes, or the close waits for its timeout.
async function endReviewChild() {
  if (!reviewChild) return;
  if (isRunning(reviewChild)) process.kill(reviewChild, "SIGTERM");
  for (let waited = 0; isRunning(reviewChild) && waited < 30000; waited += 50) await sleep(50);
  assert.ok(!isRunning(reviewChild), "the review child is still running");
  reviewChild = undefined;
}

// A 12 s clip, two 3 s WAV samples cut from it and a review of two pending breaths, with its
// presentation: written by hand as the sound review would, bound by the clip's real SHA-256.
async function layOutReview() {
  const artifacts = join(workspace, ".marlet", "artifacts");
  mkdirSync(artifacts, { recursive: true });
  const clip = join(workspace, "media", "talk.mp4");
  await makeClipWithSounds(clip, [tone(440, 12)]);
  const events = [
    { id: "ev-1", start: 1, sampleStart: 0 },
    { id: "ev-2", start: 9.5, sampleStart: 9 },
  ].map(({ id, start, sampleStart }) => {
    const sample = `.marlet/artifacts/take-${id}.wav`;
    execFileSync("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "error", "-ss", String(sampleStart), "-i", clip,
      "-t", "3", "-vn", "-c:a", "pcm_s16le", join(workspace, sample)]);
    return {
      id, candidate: { start_seconds: start, end_seconds: start + 0.5, evidence: "audible intake" },
      decision: "pending", sample_path: sample, sample_source_start_seconds: sampleStart,
    };
  });
  const sha = createHash("sha256").update(readFileSync(clip)).digest("hex");
  writeFileSync(join(artifacts, "take.json"), JSON.stringify({
    schema_version: 1, input_path: "media/talk.mp4", source_sha256: sha, duration_seconds: 12, events,
  }));
  const rows = events.map((event, i) => ({
    id: `row-${i + 1}`, event_id: event.id, label: `Breath ${i + 1}`, sample_path: event.sample_path,
    source_start_seconds: event.sample_source_start_seconds, duration_seconds: 3, locator_seconds: null, note: "",
  }));
  writeFileSync(join(artifacts, "take-presentation.json"), JSON.stringify({ source_sha256: sha, rows }));
}

before(async () => {
  workspace = mkdtempSync(join(tmpdir(), "zuvo-interop-review-"));
  mkdirSync(join(workspace, "media"));
  await layOutReview();
  const transport = new StdioClientTransport({
    command: kadrel, args: [], env: { ...process.env, MARLET_ROOT: workspace }, stderr: "pipe",
  });
  client = new Client({ name: "zuvo-interop-review", version: "1.0.0" });
  await client.connect(transport);
});

after(async () => {
  await endReviewChild();
  await client?.close();
  rmSync(workspace, { recursive: true, force: true });
});

test("a review opened through MCP is served, takes a form and is seen as submitted", async () => {
  const opened = await client.callTool({
    name: "video_open_audio_review",
    arguments: {
      review_path: ".marlet/artifacts/take.json",
      presentation_path: ".marlet/artifacts/take-presentation.json",
      trigger: { kind: "explicit_manual", user_request: "let me listen to both breaths" },
      triage: ["ev-1", "ev-2"].map((event_id) => ({
        event_id, disposition: "needs_human_review", acoustic_evidence: "a soft intake in the sample",
        rationale: "between two phrases; could be a consonant",
      })),
    },
  });
  assert.equal(opened.isError, false, opened.content[0].text);
  const ready = firstJson(opened);
  reviewChild = ready.process_id;
  assert.equal(ready.encoding, "none; waveform decoding only");
  assert.equal(ready.review_path, ".marlet/artifacts/take.json");
  assert.match(ready.review_url, /^http:\/\/127\.0\.0\.1:\d+$/);
  assert.match(ready.session_path, /^\.marlet\/artifacts\/audio-review-session-[A-Za-z0-9]{6}$/);

  const page = await fetch(`${ready.review_url}/`);
  assert.equal(page.status, 200);
  const token = /name='token' value='([0-9a-f]{64})'/.exec(await page.text())?.[1];
  assert.ok(token, "the page carries a form token");

  const pending = firstJson(await client.callTool({
    name: "video_wait_audio_review", arguments: { session_path: ready.session_path },
  }));
  assert.equal(pending.status, "pending");

  const posted = await fetch(`${ready.review_url}/`, {
    method: "POST", redirect: "manual",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: `token=${token}&remove=1&start_1=600&end_1=1000`,
  });
  assert.equal(posted.status, 303, await posted.text());
  assert.equal(posted.headers.get("location"), "/");

  const waited = await client.callTool({
    name: "video_wait_audio_review", arguments: { session_path: ready.session_path, wait_seconds: 5 },
  });
  assert.equal(waited.isError, false, waited.content[0].text);
  const submitted = firstJson(waited);
  assert.equal(submitted.status, "submitted", waited.content[0].text);
  assert.match(submitted.review_path, /^\.marlet\/artifacts\/audio-review-selections-[A-Za-z0-9]{6}\.json$/);

  await endReviewChild();
});
