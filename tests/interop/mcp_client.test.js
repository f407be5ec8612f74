// The built engine, driven over stdio by the official MCP TypeScript client.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import Ajv2020 from "ajv/dist/2020.js";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ffmpeg, firstJson, makeClipWithSounds, silence, tone } from "./clips.mjs";

const kadrel = process.env.KADREL_BIN;
assert.ok(kadrel, "KADREL_BIN names the engine to test");

let workspace;
let client;
let stderr = "";

// 500 Hz is the whisper-cli stand-in's tone for "Hello," (tests/standins/whisper_cli/tone_vocabulary.h).
const helloSounds = [silence(0.4), tone(500, 0.4), silence(0.4)];

function makeClip(path) {
  execFileSync("ffmpeg", [
    "-hide_banner", "-nostdin", "-loglevel", "error",
    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
    "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path,
  ]);
}

before(async () => {
  workspace = mkdtempSync(join(tmpdir(), "zuvo-interop-"));
  mkdirSync(join(workspace, "media"));
  makeClip(join(workspace, "media", "interview-a-roll.mp4"));
  copyFileSync(join(workspace, "media", "interview-a-roll.mp4"), join(workspace, "media", "B-take.mov"));
  const transport = new StdioClientTransport({
    command: kadrel,
    args: [],
    env: { ...process.env, MARLET_ROOT: workspace },
    stderr: "pipe",
  });
  transport.stderr.on("data", (chunk) => { stderr += chunk; });
  client = new Client({ name: "zuvo-interop", version: "1.0.0" });
  await client.connect(transport);
  mkdirSync(join(workspace, ".marlet", "artifacts"), { recursive: true });
  copyFileSync(join(workspace, "media", "interview-a-roll.mp4"), join(workspace, ".marlet", "artifacts", "cut.MP4"));
});

after(async () => {
  await client?.close();
  rmSync(workspace, { recursive: true, force: true });
});

test("initialize declares the engine, its tools capability and instructions", { timeout: 60000 }, () => {
  const version = client.getServerVersion();
  assert.equal(version.name, "kadrel");
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  assert.match(client.getInstructions(), /^# Zuvo's default communication style\n/);
  assert.match(stderr, /Zuvo tools: (Bundled|DevelopmentPath)\n/);
});

test("tools/list is sorted and every input schema compiles under draft 2020-12", { timeout: 60000 }, async () => {
  const { tools } = await client.listTools();
  const names = tools.map((tool) => tool.name);
  assert.deepEqual(names, [...names].sort());
  assert.ok(names.includes("video_inspect"));
  assert.ok(names.includes("video_render_cut"));
  const ajv = new Ajv2020({ strict: false });
  // The engine states integer widths and float kinds as formats; they only annotate.
  for (const format of ["uint", "uint8", "uint16", "uint32", "uint64", "int16", "int32", "int64", "double", "float"]) {
    ajv.addFormat(format, { type: "number", validate: () => true });
  }
  for (const tool of tools) {
    assert.ok(ajv.compile(tool.inputSchema), tool.name);
    assert.equal(tool.inputSchema.type, "object");
    assert.equal(tool.inputSchema.title, undefined);
    for (const hint of ["readOnlyHint", "destructiveHint", "idempotentHint", "openWorldHint"]) {
      assert.equal(typeof tool.annotations[hint], "boolean", `${tool.name} ${hint}`);
    }
  }
  const inspect = tools.find((tool) => tool.name === "video_inspect");
  assert.deepEqual(inspect.inputSchema.required, ["input_path"]);
  const validate = ajv.compile(inspect.inputSchema);
  assert.ok(validate({ input_path: "a.mp4" }));
  assert.ok(!validate({}));

  // The review tool's example requests, each matching exactly one of the seven cases.
  const review = ajv.compile(tools.find((tool) => tool.name === "video_review_audio_events").inputSchema);
  const policy = { user_request: "remove the loud breaths", language: "en", review_sounds: ["breath", "filler"] };
  const baseline = {
    input_path: "media/interview.mp4", output_name: "clean.mov", edit_prompt: "remove ums and long pauses",
    policy: { remove_fillers: true, remove_non_speech_events: false, remove_false_starts: false, shorten_long_silences: true },
    crossfade_frames: 3, rotation: "rotate180",
  };
  const requests = [
    { action: "detect", input_path: "media/interview.mp4" },
    { action: "detect", input_path: "media/interview.mp4", sensitivity: "balanced" },
    { action: "propose", input_path: "media/interview.mp4",
      candidates: [{ start_seconds: 1.0, end_seconds: 1.5, evidence: "audible intake before the phrase" }] },
    { action: "decide", review_path: ".marlet/artifacts/breaths.json",
      choices: [{ id: "inhale-2", decision: "remove" }], user_response: "remove the second one" },
    { action: "agent_decide", review_path: ".marlet/artifacts/residual.json", model: "claude", user_request: "cut breaths",
      choices: [
        { id: "inhale-1", decision: "remove", range: { start_seconds: 1.0, end_seconds: 1.3 }, rationale: "clear intake",
          evidence_paths: [".marlet/artifacts/residual-inhale-1.wav"] },
        { id: "inhale-2", decision: "keep", range: null, rationale: "part of a word", evidence_paths: [] }] },
    { action: "open_analysis", report_path: ".marlet/artifacts/sounds-analysis.json" },
    { action: "analyze", input_path: "media/interview.mp4", policy },
    { action: "cleanup", baseline, policy },
  ];
  for (const request of requests) {
    assert.ok(review({ request, output_name: "review.json" }), JSON.stringify([request, review.errors]));
  }
  for (const request of [
    { action: "Detect", input_path: "media/interview.mp4" },
    { action: "detect", input_path: "media/interview.mp4", sensitivity: "high" },
    { action: "decide", review_path: "r.json", choices: [] },
    { action: "analyze", input_path: "media/interview.mp4", policy: { ...policy, extra: true } },
    { action: "cleanup", baseline: { ...baseline, crossfade_frames: 300 }, policy },
  ]) {
    assert.ok(!review({ request, output_name: "review.json" }), JSON.stringify(request));
  }
  assert.ok(!review({ request: requests[0] }));
});

test("the workspace tools answer with their records and the performance pointer", { timeout: 60000 }, async () => {
  const listing = await client.callTool({ name: "video_list_media", arguments: { directory: "media" } });
  assert.equal(listing.isError, false);
  assert.deepEqual(firstJson(listing).files.map((file) => file.path), ["media/B-take.mov", "media/interview-a-roll.mp4"]);
  const pointer = JSON.parse(listing.content[1].text);
  assert.match(pointer.performance_report, /^\.marlet\/artifacts\/zuvo-performance-[A-Za-z0-9]{6}\.json$/);

  const inspect = await client.callTool({ name: "video_inspect", arguments: { input_path: "media/interview-a-roll.mp4" } });
  assert.equal(inspect.isError, false);
  const info = firstJson(inspect);
  assert.equal(Object.keys(info)[0], "path");
  assert.equal(info.width, 320);
  assert.equal(info.has_audio, true);

  const exported = await client.callTool({
    name: "video_export_artifact",
    arguments: { artifact_path: ".marlet/artifacts/cut.MP4", source_path: "media/interview-a-roll.mp4" },
  });
  assert.equal(exported.isError, false, exported.content[0].text);
  assert.equal(firstJson(exported).output_path, "media/interview-b-roll.mp4");
  assert.ok(readdirSync(join(workspace, "media")).includes("interview-b-roll.mp4"));

  const again = await client.callTool({
    name: "video_export_artifact",
    arguments: { artifact_path: ".marlet/artifacts/cut.MP4", source_path: "media/interview-a-roll.mp4" },
  });
  assert.equal(again.isError, true);
  assert.match(again.content[0].text, /^export destination already exists or cannot be created: media\/interview-b-roll\.mp4: /);

  const guidance = await client.callTool({ name: "video_get_editing_guidance", arguments: { anything: [1, 2] } });
  assert.equal(guidance.isError, false);
  assert.equal(guidance.content.length, 1);
  assert.match(guidance.content[0].text, /^# Zuvo prompt adapter — v9\n/);
});

test("video_render_cut cuts keep ranges into the artifacts folder, and the cut exports", { timeout: 60000 }, async () => {
  const args = {
    input_path: "media/interview-a-roll.mp4",
    output_name: "interview-cut.mp4",
    keep_ranges: [{ start_seconds: 0, end_seconds: 0.4 }, [0.6, 1]],
  };
  const cut = await client.callTool({ name: "video_render_cut", arguments: args });
  assert.equal(cut.isError, false, cut.content[0].text);
  const report = firstJson(cut);
  assert.deepEqual(Object.keys(report), [
    "acceleration", "applied_audio_fade_seconds", "audio_fade_ms", "encoder", "input_duration_seconds", "input_path",
    "kept_ranges", "output_duration_seconds", "output_path", "removed_seconds",
  ]);
  assert.equal(report.output_path, ".marlet/artifacts/interview-cut.mp4");
  assert.equal(report.audio_fade_ms, 5);
  assert.deepEqual(report.kept_ranges, [{ end_seconds: 0.4, start_seconds: 0 }, { end_seconds: 1, start_seconds: 0.6 }]);
  assert.ok(Math.abs(report.output_duration_seconds - 0.8) < 0.1, String(report.output_duration_seconds));
  // This machine's FFmpeg has no VideoToolbox: both probes fail and the software path runs.
  assert.deepEqual(Object.keys(report.acceleration), ["audio_processing", "hardware_decode_observed", "inputs", "video_filters"]);
  assert.equal(report.acceleration.inputs[0].input_path, "media/interview-a-roll.mp4");
  assert.equal(report.acceleration.inputs[0].backend, "cpu");
  assert.match(report.acceleration.inputs[0].fallback_reason, /^hardware decoding not verified for this input: /);
  assert.equal(report.acceleration.hardware_decode_observed, false);
  assert.equal(report.encoder.codec, "libx264");
  assert.equal(report.encoder.hardware_accelerated, false);
  assert.match(report.encoder.fallback_reason, /^VideoToolbox encode probe failed: /);
  assert.match(stderr, /\nZuvo decoder: Cpu \(hardware decoding not verified for this input: .*\)\n/);
  assert.match(stderr, /\nZuvo encoder: libx264 \(fallback: VideoToolbox encode probe failed: .*\)\n/);
  assert.match(stderr, /\nZuvo audio: Edit; 1 Zuvo lossy generation\(s\); lineage saved\n/);
  const artifact = join(workspace, ".marlet", "artifacts", "interview-cut.mp4");
  assert.ok(existsSync(artifact));

  const exported = await client.callTool({
    name: "video_export_artifact",
    arguments: { artifact_path: report.output_path, source_path: args.input_path, output_name: "interview-cut.mp4" },
  });
  assert.equal(exported.isError, false, exported.content[0].text);
  assert.equal(firstJson(exported).output_path, "media/interview-cut.mp4");
  assert.deepEqual(readFileSync(join(workspace, "media", "interview-cut.mp4")), readFileSync(artifact));

  const again = await client.callTool({ name: "video_render_cut", arguments: args });
  assert.equal(again.isError, true);
  assert.equal(again.content[0].text,
    "artifact already exists; choose a new output_name: interview-cut.mp4. Correct the input and retry.");
});

test("failing calls come back as error results or the tool-not-found error", { timeout: 60000 }, async () => {
  const missing = await client.callTool({ name: "video_inspect", arguments: {} });
  assert.equal(missing.isError, true);
  assert.deepEqual(missing.content, [{ type: "text", text: "failed to deserialize parameters: missing field `input_path`" }]);

  const wrongType = await client.callTool({ name: "video_list_media", arguments: { limit: "ten" } });
  assert.equal(wrongType.isError, true);
  assert.equal(wrongType.content[0].text, 'failed to deserialize parameters: invalid type: string "ten", expected usize');

  const escape = await client.callTool({ name: "video_inspect", arguments: { input_path: "../outside.mp4" } });
  assert.equal(escape.isError, true);
  assert.equal(escape.content[0].text, "path traversal is not allowed. Correct the input and retry.");

  await assert.rejects(client.callTool({ name: "video_no_such_tool", arguments: {} }), (error) => {
    assert.equal(error.code, -32602);
    assert.match(error.message, /tool not found/);
    return true;
  });
});

test("overlapping calls each answer, and the report records every call", { timeout: 60000 }, async () => {
  const [a, b] = await Promise.all([
    client.callTool({ name: "video_inspect", arguments: { input_path: "media/B-take.mov" } }),
    client.callTool({ name: "video_list_media", arguments: {} }),
  ]);
  assert.equal(a.isError, false);
  assert.equal(b.isError, false);
  const pointer = JSON.parse(a.content[1].text);
  const report = JSON.parse(readFileSync(join(workspace, pointer.performance_report), "utf8"));
  const tools = report.tool_calls.map((call) => call.tool);
  assert.ok(tools.includes("unknown_tool"));
  assert.ok(tools.includes("video_inspect"));
  assert.equal(report.schema_version, 3);
});

// The renders and transcripts share the session and run alongside each other: each works on
// media and output names of its own.
describe("renders and transcripts through one session", { concurrency: true }, () => {
  test("silence detection and removal, sound-effect mixes and playback copies answer through MCP", { timeout: 120000 }, async () => {
    const { tools } = await client.listTools();
    const byName = Object.fromEntries(tools.map((tool) => [tool.name, tool]));
    for (const name of ["video_detect_silence", "video_remove_silence", "video_mix_audio", "video_prepare_playback"]) {
      assert.ok(byName[name], `${name} is listed`);
    }
    assert.deepEqual(byName.video_mix_audio.inputSchema.required, ["input_path", "audio_effects", "output_name"]);
    assert.equal(byName.video_prepare_playback.inputSchema.additionalProperties, false);

    // Tone, 1.5 s of digital silence, tone.
    await makeClipWithSounds(join(workspace, "media", "pause.mp4"), [tone(440, 1), silence(1.5), tone(440, 1)]);
    const detected = await client.callTool({ name: "video_detect_silence", arguments: { input_path: "media/pause.mp4" } });
    assert.equal(detected.isError, false, detected.content[0].text);
    const detection = firstJson(detected);
    assert.equal(detection.silence_count, 1);
    assert.ok(Math.abs(detection.intervals[0].start_seconds - 1) < 0.04, JSON.stringify(detection));
    assert.ok(Math.abs(detection.intervals[0].end_seconds - 2.5) < 0.04, JSON.stringify(detection));

    const closed = await client.callTool({
      name: "video_prepare_playback",
      arguments: { input_path: "media/pause.mp4", output_name: "pause-web.mp4", quality: "draft" },
    });
    assert.equal(closed.isError, true);
    assert.equal(closed.content[0].text,
      "failed to deserialize parameters: unknown field `quality`, expected `input_path` or `output_name`");

    const copied = await client.callTool({
      name: "video_prepare_playback",
      arguments: { input_path: "media/pause.mp4", output_name: "pause-web.mp4" },
    });
    assert.equal(copied.isError, false, copied.content[0].text);
    assert.equal(firstJson(copied).output_path, ".marlet/artifacts/pause-web.mp4");
    assert.equal(firstJson(copied).audio_stream_copied, true);
    assert.ok(readdirSync(join(workspace, ".marlet", "artifacts")).includes("pause-web.mp4"));

    const removed = await client.callTool({
      name: "video_remove_silence",
      arguments: { input_path: "media/pause.mp4", output_name: "pause-tight.mp4" },
    });
    assert.equal(removed.isError, false, removed.content[0].text);
    const removal = firstJson(removed);
    // The 1.5 s pause goes but for 0.1 s of padding on each side.
    assert.equal(removal.kept_ranges.length, 2, JSON.stringify(removal));
    assert.ok(Math.abs(removal.output_duration_seconds - 2.2) < 0.1, JSON.stringify(removal));

    await ffmpeg("-f", "lavfi", "-i", "sine=frequency=880:sample_rate=48000:duration=0.5",
      join(workspace, "media", "click.wav"));
    const effect = { input_path: "media/click.wav", start_seconds: 1.2, end_seconds: 1.6, gain_db: -6 };
    const mixed = await client.callTool({
      name: "video_mix_audio",
      arguments: { input_path: "media/pause.mp4", audio_effects: [effect], output_name: "pause-click.mov" },
    });
    assert.equal(mixed.isError, false, mixed.content[0].text);
    assert.deepEqual(firstJson(mixed), {
      input_path: "media/pause.mp4",
      output_path: ".marlet/artifacts/pause-click.mov",
      video_stream_copied: true,
      output_duration_seconds: firstJson(mixed).output_duration_seconds,
      audio_effects: [effect],
    });
    assert.deepEqual(Object.keys(firstJson(mixed)),
      ["input_path", "output_path", "video_stream_copied", "output_duration_seconds", "audio_effects"]);
  });

  test("B-roll, transitions and frames with a contact sheet answer through MCP", { timeout: 120000 }, async () => {
    const { tools } = await client.listTools();
    const byName = Object.fromEntries(tools.map((tool) => [tool.name, tool]));
    assert.deepEqual(byName.video_render_broll.inputSchema.required, ["a_roll_path", "b_roll_path", "placements", "output_name"]);
    assert.deepEqual(byName.video_render_broll.inputSchema.$defs.BrollPlacement.required,
      ["start_seconds", "end_seconds", "b_roll_start_seconds"]);
    assert.deepEqual(byName.video_render_transition.inputSchema.$defs.TransitionKind.oneOf.map((kind) => kind.const),
      ["hard_cut", "audio_crossfade", "dissolve", "dip_to_black", "wipe_left", "slide_left"]);
    assert.equal(byName.video_extract_frames.inputSchema.properties.contact_sheet.default, false);

    const artifacts = join(workspace, ".marlet", "artifacts");
    const frames = await client.callTool({
      name: "video_extract_frames",
      arguments: { input_path: "media/interview-a-roll.mp4", timestamps_seconds: [0, 0.5], output_prefix: "look", contact_sheet: true },
    });
    assert.equal(frames.isError, false, frames.content[0].text);
    const extracted = firstJson(frames);
    assert.deepEqual(Object.keys(extracted), ["acceleration", "input_path", "artifact_paths", "contact_sheet_path"]);
    assert.deepEqual(extracted.artifact_paths, [".marlet/artifacts/look-01.jpg", ".marlet/artifacts/look-02.jpg"]);
    assert.equal(extracted.contact_sheet_path, ".marlet/artifacts/look-sheet.png");
    assert.equal(extracted.acceleration.length, 2);
    // Two 480x360 tiles side by side under their label bands.
    const sheet = readFileSync(join(artifacts, "look-sheet.png"));
    assert.equal(sheet.readUInt32BE(16), 2 * 486 + 6);
    assert.equal(sheet.readUInt32BE(20), 360 + 34 + 6);

    const joined = await client.callTool({
      name: "video_render_transition",
      arguments: {
        first_input_path: "media/interview-a-roll.mp4", first_range: [0, 0.6],
        second_input_path: "media/B-take.mov", second_range: { start_seconds: 0.2, end_seconds: 0.8 },
        transition: "dissolve", duration_frames: 4, output_name: "joined.mp4",
      },
    });
    assert.equal(joined.isError, false, joined.content[0].text);
    const transition = firstJson(joined);
    assert.equal(transition.output_path, ".marlet/artifacts/joined.mp4");
    assert.equal(transition.transition, "dissolve");
    assert.equal(transition.duration_frames, 4);
    assert.equal(transition.transition_seconds, 0.16);
    assert.ok(Math.abs(transition.output_duration_seconds - 1.04) < 0.1, String(transition.output_duration_seconds));
    assert.equal(transition.encoder.codec, "libx264");

    const overlaid = await client.callTool({
      name: "video_render_broll",
      arguments: {
        a_roll_path: "media/interview-a-roll.mp4", b_roll_path: "media/B-take.mov",
        placements: [[0.2, 0.8, 0.1]], transition_frames: 2, output_name: "overlaid.mp4",
      },
    });
    assert.equal(overlaid.isError, false, overlaid.content[0].text);
    const broll = firstJson(overlaid);
    assert.equal(broll.output_path, ".marlet/artifacts/overlaid.mp4");
    assert.deepEqual(broll.placements, [{ b_roll_start_seconds: 0.1, end_seconds: 0.8, start_seconds: 0.2 }]);
    assert.equal(broll.frame_rate, "25/1");
    assert.equal(broll.audio_source, "media/interview-a-roll.mp4");
    assert.ok(Math.abs(broll.output_duration_seconds - 1) < 0.1, String(broll.output_duration_seconds));
    for (const name of ["look-01.jpg", "look-02.jpg", "look-sheet.png", "joined.mp4", "overlaid.mp4"]) {
      assert.ok(readdirSync(artifacts).includes(name), name);
    }

    const refused = await client.callTool({
      name: "video_render_broll",
      arguments: {
        a_roll_path: "media/interview-a-roll.mp4", b_roll_path: "media/B-take.mov",
        placements: [[0.2, 0.5, 0]], output_name: "short.mp4",
      },
    });
    assert.equal(refused.isError, true);
    assert.equal(refused.content[0].text,
      "B-roll placement 0 must be longer than two transition fades. Correct the input and retry.");
  });

  test("video_transcribe answers with the saved transcript through the whisper-cli stand-in", { timeout: 120000 }, async () => {
    await makeClipWithSounds(join(workspace, "media", "hello.mp4"), helloSounds);
    const { tools } = await client.listTools();
    const listed = tools.find((tool) => tool.name === "video_transcribe");
    assert.deepEqual(listed.inputSchema.required, ["input_path", "output_name"]);

    const result = await client.callTool({
      name: "video_transcribe",
      arguments: { input_path: "media/hello.mp4", output_name: "hello.json" },
    });
    assert.equal(result.isError, false, result.content[0].text);
    const saved = readFileSync(join(workspace, ".marlet", "artifacts", "hello.json"), "utf8");
    assert.equal(result.content[0].text, saved);
    const transcript = firstJson(result);
    assert.equal(transcript.language, "en");
    assert.deepEqual(transcript.words.map((word) => word.text), ["Hello,"]);
    assert.ok(Math.abs(transcript.words[0].start_seconds - 0.4) < 0.05, saved);
  });

  test("video_render_captions answers with the summary or the full report", { timeout: 120000 }, async () => {
    const captions = (outputName, detail) => ({
      input_path: "media/interview-a-roll.mp4",
      creative_prompt: "one white word",
      cues: [{ start_seconds: 0.2, end_seconds: 0.8, text: "Hi" }],
      avoid_regions: [],
      output_name: outputName,
      ...(detail ? { response_detail: detail } : {}),
    });
    const summaryCall = await client.callTool({ name: "video_render_captions", arguments: captions("captioned.mp4") });
    assert.equal(summaryCall.isError, false, summaryCall.content[0].text);
    const summary = firstJson(summaryCall);
    assert.equal(summary.response_detail, "summary");
    assert.deepEqual(summary.details_in_report, ["creative_prompt", "cues", "layers", "source_layers",
      "source_audio_effects"]);
    assert.equal(summary.cue_count, 1);
    assert.equal("cues" in summary || "layers" in summary || "playback_speed" in summary, false);
    assert.deepEqual(summary.placement_adjusted_cues, []);
    assert.equal(summary.output_path, ".marlet/artifacts/captioned.mp4");
    assert.equal(summary.encoder.codec, "libx264");
    const report = JSON.parse(readFileSync(join(workspace, ".marlet", "artifacts", "captioned-caption-report.json"),
      "utf8"));
    assert.equal(report.acceleration.encoder.codec, summary.encoder.codec);

    const fullCall = await client.callTool({
      name: "video_render_captions",
      arguments: captions("captioned-full.mp4", "full"),
    });
    assert.equal(fullCall.isError, false, fullCall.content[0].text);
    const full = firstJson(fullCall);
    assert.equal("response_detail" in full, false);
    assert.equal(full.creative_prompt, "one white word");
    assert.deepEqual(full.cues.map((cue) => cue.text), ["Hi"]);
    assert.deepEqual(full.layers, []);

    const taken = await client.callTool({ name: "video_render_captions", arguments: captions("captioned.mp4") });
    assert.equal(taken.isError, true);
    assert.equal(taken.content[0].text,
      "artifact already exists; choose a new output_name: captioned.mp4. Correct the input and retry.");
  });

  test("a transcript is corrected and exported as WebVTT through MCP", { timeout: 120000 }, async () => {
    await makeClipWithSounds(join(workspace, "media", "greeting.mp4"), helloSounds);
    const { tools } = await client.listTools();
    const byName = Object.fromEntries(tools.map((tool) => [tool.name, tool]));
    assert.deepEqual(byName.video_correct_transcript.inputSchema.required,
      ["transcript_path", "corrections", "output_name"]);
    assert.deepEqual(byName.video_export_subtitles.inputSchema.required, ["transcript_path", "format", "output_name"]);

    const transcribed = await client.callTool({
      name: "video_transcribe",
      arguments: { input_path: "media/greeting.mp4", output_name: "greeting.json" },
    });
    assert.equal(transcribed.isError, false, transcribed.content[0].text);
    const corrected = await client.callTool({
      name: "video_correct_transcript",
      arguments: {
        transcript_path: ".marlet/artifacts/greeting.json",
        corrections: [{ word_id: "w000001", expected_text: "Hello,", replacement: "Hi," }],
        output_name: "greeting-fixed.json",
      },
    });
    assert.equal(corrected.isError, false, corrected.content[0].text);
    assert.deepEqual(firstJson(corrected), {
      corrected_count: 1, timestamps_preserved: true, transcript_path: ".marlet/artifacts/greeting-fixed.json",
      word_count: 1,
    });

    const exported = await client.callTool({
      name: "video_export_subtitles",
      arguments: { transcript_path: ".marlet/artifacts/greeting-fixed.json", format: "vtt", output_name: "greeting.vtt" },
    });
    assert.equal(exported.isError, false, exported.content[0].text);
    assert.deepEqual(firstJson(exported), {
      cue_count: 1, export_path: "media/greeting.vtt", output_path: ".marlet/artifacts/greeting.vtt",
      transcript_path: ".marlet/artifacts/greeting-fixed.json",
    });
    const text = readFileSync(join(workspace, "media", "greeting.vtt"), "utf8");
    assert.equal(readFileSync(join(workspace, ".marlet", "artifacts", "greeting.vtt"), "utf8"), text);
    assert.match(text, /^WEBVTT\n\n1\n00:00:00\.\d{3} --> 00:00:0\d\.\d{3}\nHi,\n\n$/);

    const again = await client.callTool({
      name: "video_export_subtitles",
      arguments: { transcript_path: ".marlet/artifacts/greeting-fixed.json", format: "vtt", output_name: "again.srt" },
    });
    assert.equal(again.isError, true);
    assert.equal(again.content[0].text, "output_name must end with .vtt. Correct the input and retry.");
  });

  test("video_cleanup_speech answers with its report text through the whisper-cli stand-in", { timeout: 120000 }, async () => {
    // 500 and 625 Hz are the stand-in's tones for "Hello," and "today."; 1.2 s of silence between.
    await makeClipWithSounds(join(workspace, "media", "long-pause.mp4"),
      [silence(0.3), tone(500, 0.3), silence(1.2), tone(625, 0.3), silence(0.3)]);
    const { tools } = await client.listTools();
    const listed = tools.find((tool) => tool.name === "video_cleanup_speech");
    assert.deepEqual(listed.inputSchema.required, ["input_path", "output_name", "edit_prompt", "policy"]);

    const result = await client.callTool({
      name: "video_cleanup_speech",
      arguments: {
        input_path: "media/long-pause.mp4",
        output_name: "pause-tight.mov",
        edit_prompt: "shorten the long pause",
        policy: {
          remove_fillers: false, remove_non_speech_events: false, remove_false_starts: false,
          shorten_long_silences: true,
        },
      },
    });
    assert.equal(result.isError, false, result.content[0].text);
    const saved = readFileSync(join(workspace, ".marlet", "artifacts", "pause-tight-report.json"), "utf8");
    assert.equal(result.content[0].text, saved);
    assert.equal(result.content.length, 2);
    const report = firstJson(result);
    assert.equal(report.output_path, ".marlet/artifacts/pause-tight.mov");
    assert.equal(report.shortened_silence_count, 1);
    assert.equal(report.kept_ranges.length, 2);
    assert.equal(report.validation.status, "passed");
    assert.ok(existsSync(join(workspace, ".marlet", "artifacts", "pause-tight.mov")));

    const again = await client.callTool({
      name: "video_cleanup_speech",
      arguments: {
        input_path: "media/long-pause.mp4", output_name: "pause-tight.mov", edit_prompt: "again",
        policy: {
          remove_fillers: false, remove_non_speech_events: false, remove_false_starts: false,
          shorten_long_silences: true,
        },
      },
    });
    assert.equal(again.isError, true);
    assert.equal(again.content[0].text,
      "artifact already exists; choose a new output_name: pause-tight-report.json. Correct the input and retry.");
  });
});
