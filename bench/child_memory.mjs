// Peak resident memory of FFmpeg and FFprobe runs: stand-ins first on the search path run the
// real programs under GNU time, and each run leaves one line with its start, wall time,
// largest resident set and processor time (user and system), which a loaded machine stretches
// less than the wall time. Runs that overlap in time count together, since they hold their
// memory at the same time.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const kLine = /^(ffmpeg|ffprobe) (\d+) (\d+) ([\d.]+) (\d+) ([\d.]+) ([\d.]+)$/;

// Writes the two stand-ins into `folder`; put the folder first on a child's search path.
export function memoryLoggingTools(folder) {
  mkdirSync(folder, { recursive: true });
  const log = join(folder, "children.log");
  writeFileSync(log, "");
  for (const program of ["ffmpeg", "ffprobe"]) {
    const real = execFileSync("sh", ["-c", `command -v ${program}`], { encoding: "utf8" }).trim();
    // `exec` keeps the process the engine started (its pid, and its parent-death signal) as
    // GNU time's; time's report goes to the log, never to the standard error the engine reads.
    writeFileSync(join(folder, program), [
      "#!/bin/sh",
      "started=$(date +%s%N)",
      `exec /usr/bin/time -a -o '${log}' -f "${program} $$ $started %e %M %U %S" '${real}' "$@"`,
      "",
    ].join("\n"));
    chmodSync(join(folder, program), 0o755);
  }
  // A mark before a call and the runs that ended after it: those of the call.
  const mark = () => readFileSync(log, "utf8").length;
  const runsSince = (offset) => readFileSync(log, "utf8").slice(offset).split("\n")
    .map((line) => kLine.exec(line))
    .filter(Boolean)
    .map(([, program, pid, startNs, seconds, maxKb, user, system]) => {
      const start = Number(BigInt(startNs) / 1000000n);
      return { program, pid: Number(pid), start, end: start + Number(seconds) * 1000, maxKb: Number(maxKb),
        cpuSeconds: Number((Number(user) + Number(system)).toFixed(2)) };
    });
  return { folder, ffmpeg: join(folder, "ffmpeg"), mark, runsSince };
}

// The largest sum of peaks over runs alive at one instant. Wall times are read to 10 ms, so
// runs that touch within that count as overlapping.
export function overlappingPeakKb(runs) {
  let best = 0;
  for (const at of runs) {
    const alive = runs.filter((run) => run.start <= at.start && at.start <= run.end + 10);
    best = Math.max(best, alive.reduce((sum, run) => sum + run.maxKb, 0));
  }
  return best;
}

// The processes of process group `group` other than `leader`, with their peak resident set so
// far: what a run that had to be stopped was holding.
export function groupMembersPeakKb(group, leader) {
  const members = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === leader) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[2]) !== group) continue;
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const status = readFileSync(`/proc/${entry}/status`, "utf8");
      const peak = /VmHWM:\s+(\d+) kB/.exec(status);
      if (peak && name !== "time") members.push({ pid: Number(entry), name, maxKb: Number(peak[1]) });
    } catch {
      // Gone between the listing and the read.
    }
  }
  return members;
}

// The peak resident set of one living process, in kB.
export function processPeakKb(pid) {
  const status = `/proc/${pid}/status`;
  if (!existsSync(status)) return null;
  const peak = /VmHWM:\s+(\d+) kB/.exec(readFileSync(status, "utf8"));
  return peak ? Number(peak[1]) : null;
}
