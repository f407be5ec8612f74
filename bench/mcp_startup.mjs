// Spawn to the initialize answer: the engine against the reference server made with the official
// TypeScript SDK (bench/reference_server.mjs, 26 tools), against one FFmpeg-family start alone
// ("ffprobe -version", "ffmpeg -version") and against both started together, the floor of an
// engine that must start both. Runs are interleaved, the order rotating every round, so a change
// in machine load touches every series alike. Then the tools/list round trip. Medians in ms; not
// a test.
// usage: node bench/mcp_startup.mjs <kadrel> [rounds=20] [listings=200]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { median, startSession } from "./mcp_session.mjs";

const [kadrel, roundsText = "20", listingsText = "200"] = process.argv.slice(2);
if (!kadrel) {
  console.error("usage: node bench/mcp_startup.mjs <kadrel> [rounds] [listings]");
  process.exit(2);
}
const reference = fileURLToPath(new URL("./reference_server.mjs", import.meta.url));
const workspace = mkdtempSync(join(tmpdir(), "zuvo-bench-"));
const ms = (value, digits = 1) => Number(value.toFixed(digits));

async function initializeTime(program, args) {
  const started = performance.now();
  const session = startSession(program, workspace, process.env, args);
  await session.initialize();
  const elapsed = performance.now() - started;
  await session.close();
  return elapsed;
}

function runTime(program, args) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(program, args, { stdio: ["ignore", "ignore", "ignore"] });
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0 ? resolve(performance.now() - started) : reject(new Error(`${program} exited ${code}`)));
  });
}

// Both programs started at once and awaited together: the start-up checks' own floor, since
// two FFmpeg-family starts slow each other down (each maps a couple of hundred libraries).
async function pairTime() {
  const started = performance.now();
  await Promise.all([runTime("ffprobe", ["-version"]), runTime("ffmpeg", ["-version"])]);
  return performance.now() - started;
}

const series = {
  engine: () => initializeTime(kadrel, []),
  reference: () => initializeTime(process.execPath, [reference]),
  ffprobe: () => runTime("ffprobe", ["-version"]),
  ffmpeg: () => runTime("ffmpeg", ["-version"]),
  pair: pairTime,
};
const names = Object.keys(series);
const times = Object.fromEntries(names.map((name) => [name, []]));
for (let round = 0; round < Number(roundsText); round++) {
  for (let i = 0; i < names.length; i++) {
    const name = names[(round + i) % names.length];
    times[name].push(await series[name]());
  }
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

const medians = Object.fromEntries(names.map((name) => [name, median(times[name])]));
const slowestToolStart = Math.max(medians.ffprobe, medians.ffmpeg);
console.log(JSON.stringify({
  startup_to_initialize_ms_median: ms(medians.engine, 2),
  reference_sdk_server_ms_median: ms(medians.reference, 2),
  ratio_to_reference: ms(medians.engine / medians.reference, 3),
  ffprobe_version_ms_median: ms(medians.ffprobe, 2),
  ffmpeg_version_ms_median: ms(medians.ffmpeg, 2),
  engine_beyond_slowest_tool_start_ms: ms(medians.engine - slowestToolStart, 2),
  ffprobe_and_ffmpeg_together_ms_median: ms(medians.pair, 2),
  engine_beyond_both_together_ms: ms(medians.engine - medians.pair, 2),
  tools_list_round_trip_ms_median: ms(median(listings), 3),
  rounds: times.engine.length,
  listings: listings.length,
  engine_ms: times.engine.map((value) => ms(value)),
  reference_ms: times.reference.map((value) => ms(value)),
}, null, 2));
