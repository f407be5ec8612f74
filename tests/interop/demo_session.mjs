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
