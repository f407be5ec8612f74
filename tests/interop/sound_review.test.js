// The sound-review actions of the built engine over stdio, driven by the official MCP
// TypeScript client: apart from mcp_client.test.js so each file keeps its own time budget.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { firstJson, makeClipWithSounds, silence, tone } from "./clips.mjs";

const kadrel = process.env.KADREL_BIN;
assert.ok(kadrel, "KADREL_BIN names the engine to test");

let workspace;
let client;

before(async () => {
  workspace = mkdtempSync(join(tmpdir(), "zuvo-interop-sound-"));
  mkdirSync(join(workspace, "media"));
  const environment = { ...process.env, MARLET_ROOT: workspace };
  // No tagging folder: breath is reported as not analysed.
  delete environment.MARLET_AUDIO_TAGGING_DIR;
  const transport = new StdioClientTransport({ command: kadrel, args: [], env: environment, stderr: "pipe" });
  client = new Client({ name: "zuvo-interop-sound", version: "1.0.0" });
  await client.connect(transport);
});

after(async () => {
  await client?.close();
  rmSync(workspace, { recursive: true, force: true });
});

// A workflow call renders and transcribes; on a loaded two-core machine it can outlast the
// client's default 60 s request timeout, so each call gets the test's own budget.
const kWorkflowCall = { timeout: 110000 };

// The two workflows share the session and run alongside each other on media of their own.
describe("sound review through one session", { concurrency: true }, () => {
  test("the sound analysis, its evidence package and the host's judgment answer through MCP", { timeout: 120000 }, async () => {
    // 500, 750 and 625 Hz are the stand-in's tones for "Hello,", "um" and "today.".
    await makeClipWithSounds(join(workspace, "media", "um.mp4"),
      [silence(0.3), tone(500, 0.4), silence(0.3), tone(750, 0.3), silence(0.3), tone(625, 0.4), silence(0.4)]);
    const review = (output_name, request) =>
      client.callTool({ name: "video_review_audio_events", arguments: { output_name, request } }, undefined, kWorkflowCall);

    const analysed = await review("um-sound.json", {
      action: "analyze", input_path: "media/um.mp4",
      policy: { user_request: "take out the ums and breaths", language: "en", review_sounds: ["filler", "breath"] },
    });
    assert.equal(analysed.isError, false, analysed.content[0].text);
    const analysis = firstJson(analysed);
    assert.equal(analysis.status, "review_ready", analysed.content[0].text);
    assert.deepEqual(analysis.unavailable_sound_classes, ["breath"]);
    assert.equal(analysis.automatic_result, null);
    assert.ok(existsSync(join(workspace, ".marlet", "artifacts", "um-sound.json")));

    const opened = await review("um-open.json", { action: "open_analysis", report_path: analysis.report_path });
    assert.equal(opened.isError, false, opened.content[0].text);
    const evidence = firstJson(opened);
    assert.equal(evidence.status, "needs_agent_review");
    assert.ok(evidence.events.length >= 1);
    assert.ok(!existsSync(join(workspace, ".marlet", "artifacts", "um-open.json")));

    const choices = evidence.events.map((event) => ({
      id: event.id, decision: "pending", range: null, rationale: "could be a hesitation or a word",
      evidence_paths: ["media/um.mp4"],
    }));
    const decided = await review("um-host.json", {
      action: "agent_decide", review_path: evidence.review_path, model: "interop-host",
      user_request: "take out the ums and breaths", choices,
    });
    assert.equal(decided.isError, false, decided.content[0].text);
    const judgment = firstJson(decided);
    assert.equal(judgment.status, "needs_human_review");
    assert.equal(judgment.unresolved_count, evidence.events.length);
    assert.equal(judgment.open_arguments.presentation_path, ".marlet/artifacts/um-host-presentation.json");
    assert.equal(judgment.open_arguments.triage.length, evidence.events.length);
  });

  test("the cleanup workflow answers through MCP with a review linked to the original", { timeout: 120000 }, async () => {
    // "Hello," and "today." around a 1.2 s pause the baseline shortens; "um" stays for review.
    await makeClipWithSounds(join(workspace, "media", "pause.mp4"),
      [silence(0.3), tone(500, 0.4), silence(0.3), tone(750, 0.3), silence(1.2), tone(625, 0.4), silence(0.4)]);
    const cleaned = await client.callTool({
      name: "video_review_audio_events",
      arguments: {
        output_name: "pause-workflow.json",
        request: {
          action: "cleanup",
          baseline: {
            input_path: "media/pause.mp4", output_name: "pause-base.mov", edit_prompt: "shorten the long pause",
            policy: { remove_fillers: false, remove_non_speech_events: false, remove_false_starts: false,
                      shorten_long_silences: true },
          },
          policy: { user_request: "then the ums", language: "en", review_sounds: ["filler"] },
        },
      },
    }, undefined, kWorkflowCall);
    assert.equal(cleaned.isError, false, cleaned.content[0].text);
    const workflow = firstJson(cleaned);
    assert.equal(workflow.status, "review_ready", cleaned.content[0].text);
    assert.equal(workflow.open_arguments.review_path, ".marlet/artifacts/pause-workflow-source-linked-review.json");
    assert.equal(workflow.report_path, ".marlet/artifacts/pause-workflow.json");
    assert.equal(workflow.baseline.shortened_silence_count, 1);
    assert.deepEqual(workflow.stage_order, ["baseline_cleanup", "baseline_validation", "residual_analysis"]);
    assert.ok(existsSync(join(workspace, ".marlet", "artifacts", "pause-workflow.json")));
  });
});
