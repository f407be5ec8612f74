// Start-up to the initialize answer, and the tools/list round trip, over many runs; medians in ms.
// usage: node bench/mcp_startup.mjs <kadrel> [runs=20] [listings=200]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { median, startSession } from "./mcp_session.mjs";

const [kadrel, runsText = "20", listingsText = "200"] = process.argv.slice(2);
if (!kadrel) {
  console.error("usage: node bench/mcp_startup.mjs <kadrel> [runs] [listings]");
  process.exit(2);
}
const workspace = mkdtempSync(join(tmpdir(), "zuvo-bench-"));
const startups = [];
for (let run = 0; run < Number(runsText); run++) {
  const started = performance.now();
  const engine = startSession(kadrel, workspace);
  await engine.initialize();
  startups.push(performance.now() - started);
  await engine.close();
}

const engine = startSession(kadrel, workspace);
await engine.initialize();
const listings = [];
for (let i = 0; i < Number(listingsText); i++) {
  const started = performance.now();
  await engine.request("tools/list");
  listings.push(performance.now() - started);
}
await engine.close();
rmSync(workspace, { recursive: true, force: true });

console.log(JSON.stringify({
  startup_to_initialize_ms_median: Number(median(startups).toFixed(2)),
  tools_list_round_trip_ms_median: Number(median(listings).toFixed(3)),
  runs: startups.length,
  listings: listings.length,
}, null, 2));
