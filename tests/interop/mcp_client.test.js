// The built engine, driven over stdio by the official MCP TypeScript client.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import Ajv2020 from "ajv/dist/2020.js";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const kadrel = process.env.KADREL_BIN;
assert.ok(kadrel, "KADREL_BIN names the engine to test");

let workspace;
let client;
let stderr = "";

function makeClip(path) {
  execFileSync("ffmpeg", [
    "-hide_banner", "-nostdin", "-loglevel", "error",
    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
    "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path,
  ]);
}

function firstJson(result) {
  return JSON.parse(result.content[0].text);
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

test("initialize declares the engine, its tools capability and instructions", () => {
  const version = client.getServerVersion();
  assert.equal(version.name, "kadrel");
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  assert.match(client.getInstructions(), /^# Zuvo's default communication style\n/);
  assert.match(stderr, /Zuvo tools: (Bundled|DevelopmentPath)\n/);
});

test("tools/list is sorted and every input schema compiles under draft 2020-12", async () => {
  const { tools } = await client.listTools();
  const names = tools.map((tool) => tool.name);
  assert.deepEqual(names, [...names].sort());
  assert.ok(names.includes("video_inspect"));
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
});

test("the workspace tools answer with their records and the performance pointer", async () => {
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

test("failing calls come back as error results or the tool-not-found error", async () => {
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

test("overlapping calls each answer, and the report records every call", async () => {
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
