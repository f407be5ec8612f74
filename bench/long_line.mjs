// One long line on the engine's input, timed from its first byte to the answer of a ping
// sent right after it; medians in ms. The line is no JSON, so the parser gives up at its
// first byte and the figure is the reading: it must grow linearly with the line's length.
// usage: node bench/long_line.mjs <kadrel> [mib=25,50,100] [runs=3]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { median, startSession } from "./mcp_session.mjs";

const [kadrel, sizesText = "25,50,100", runsText = "3"] = process.argv.slice(2);
if (!kadrel) {
  console.error("usage: node bench/long_line.mjs <kadrel> [mib,...] [runs]");
  process.exit(2);
}
const workspace = mkdtempSync(join(tmpdir(), "zuvo-bench-"));
const engine = startSession(kadrel, workspace);
await engine.initialize();
const figures = {};
for (const mib of sizesText.split(",").map(Number)) {
  const line = "x".repeat(mib * 1024 * 1024) + "\n";
  const times = [];
  for (let run = 0; run < Number(runsText); run++) {
    const started = performance.now();
    engine.write(line);
    await engine.request("ping");
    times.push(performance.now() - started);
  }
  figures[`${mib}_mib_line_ms_median`] = Number(median(times).toFixed(1));
}
await engine.close();
rmSync(workspace, { recursive: true, force: true });
console.log(JSON.stringify(figures, null, 2));
