// One real MCP session against the engine on a workspace: what the README's first command shows.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [kadrel, workspace] = process.argv.slice(2);
if (!kadrel || !workspace) {
  console.error("usage: node demo_session.mjs <kadrel> <workspace>");
  process.exit(2);
}

function show(title, value) {
  console.log(`\n== ${title}`);
  console.log(typeof value === "string" ? value : JSON.stringify(value, null, 2));
}

async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content[0].text;
  show(`${name} ${JSON.stringify(args)}${result.isError ? " (error)" : ""}`, text);
  if (result.isError) throw new Error(`${name} failed`);
  return { result, value: text.startsWith("{") ? JSON.parse(text) : text };
}

const transport = new StdioClientTransport({
  command: kadrel,
  env: { ...process.env, MARLET_ROOT: workspace },
  stderr: "inherit",
});
const client = new Client({ name: "zuvo-demo", version: "1.0.0" });
await client.connect(transport);
show("initialize", { server: client.getServerVersion(), capabilities: client.getServerCapabilities() });

const { tools } = await client.listTools();
show("tools/list", tools.map((tool) => tool.name).join("\n"));

const listing = await call(client, "video_list_media", { directory: "media" });
for (const file of listing.value.files) await call(client, "video_inspect", { input_path: file.path });

// A cut of the first clip, then its export beside the source. Names carry the time, so the
// demo can run again on the same workspace without meeting its earlier artifacts.
const clip = listing.value.files.find((file) => file.path.endsWith(".mp4")) ?? listing.value.files[0];
const stamp = new Date().toISOString().replace(/[^0-9]/g, "").slice(0, 14);
const cut = await call(client, "video_render_cut", {
  input_path: clip.path,
  output_name: `demo-cut-${stamp}.mp4`,
  keep_ranges: [{ start_seconds: 0.5, end_seconds: 2.5 }, { start_seconds: 4, end_seconds: 6.5 }],
});
await call(client, "video_export_artifact", {
  artifact_path: cut.value.output_path,
  source_path: clip.path,
  output_name: `demo-cut-${stamp}.mp4`,
});

const guidance = await client.callTool({ name: "video_get_editing_guidance", arguments: {} });
show("video_get_editing_guidance (first lines)", guidance.content[0].text.split("\n").slice(0, 3).join("\n"));

const pointer = JSON.parse(listing.result.content[1].text);
const report = JSON.parse(readFileSync(join(workspace, pointer.performance_report), "utf8"));
show("performance report", {
  file: pointer.performance_report,
  tool_calls: report.tool_calls.length,
  events: report.events.length,
  measured_stage_seconds: report.measured_stage_seconds,
});
await client.close();
