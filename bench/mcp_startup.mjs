// Start-up to the initialize answer, and the tools/list round trip, over many runs; medians in ms.
// usage: node bench/mcp_startup.mjs <kadrel> [runs=20] [listings=200]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const [kadrel, runsText = "20", listingsText = "200"] = process.argv.slice(2);
if (!kadrel) {
  console.error("usage: node bench/mcp_startup.mjs <kadrel> [runs] [listings]");
  process.exit(2);
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function session(workspace) {
  const child = spawn(kadrel, [], { env: { ...process.env, MARLET_ROOT: workspace }, stdio: ["pipe", "pipe", "ignore"] });
  const waiting = new Map();
  createInterface({ input: child.stdout }).on("line", (line) => {
    const message = JSON.parse(line);
    waiting.get(message.id)?.(message);
    waiting.delete(message.id);
  });
  let next = 1;
  const request = (method, params = {}) =>
    new Promise((resolve) => {
      const id = next++;
      waiting.set(id, resolve);
      child.stdin.write(JSON.stringify({ jsonrpc: "2.0", id, method, params }) + "\n");
    });
  return { child, request };
}

const workspace = mkdtempSync(join(tmpdir(), "zuvo-bench-"));
const startups = [];
for (let run = 0; run < Number(runsText); run++) {
  const started = performance.now();
  const { child, request } = session(workspace);
  await request("initialize", { protocolVersion: "2025-11-25", capabilities: {}, clientInfo: { name: "bench", version: "1" } });
  startups.push(performance.now() - started);
  child.stdin.end();
  await new Promise((resolve) => child.on("exit", resolve));
}

const { child, request } = session(workspace);
await request("initialize", { protocolVersion: "2025-11-25", capabilities: {}, clientInfo: { name: "bench", version: "1" } });
const listings = [];
for (let i = 0; i < Number(listingsText); i++) {
  const started = performance.now();
  await request("tools/list");
  listings.push(performance.now() - started);
}
child.stdin.end();
await new Promise((resolve) => child.on("exit", resolve));
rmSync(workspace, { recursive: true, force: true });

console.log(JSON.stringify({
  startup_to_initialize_ms_median: Number(median(startups).toFixed(2)),
  tools_list_round_trip_ms_median: Number(median(listings).toFixed(3)),
  runs: startups.length,
  listings: listings.length,
}, null, 2));
