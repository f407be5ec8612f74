// The review server's audition samples under load, beside nginx serving the same bytes:
// wrk against "/audio/N" with 1, 4 and 16 connections, for 64 KiB ranges and for whole
// 8,000,000-byte samples. Requests/s, MB/s, median and p99 latency, and the count of 503
// answers (wrk's non-2xx count). Not a test: numbers only.
// usage: node bench/review_server.mjs <zuvo_review_rows_server> [seconds=5]
//
// Installs Debian's wrk and nginx when they are missing (as root), with service starts
// refused during the install (a policy-rc.d that exits 101), so no system nginx starts. The
// script runs its own nginx on a free loopback port and stops it, and the server, by pid.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { createServer } from "node:net";
import { createInterface } from "node:readline";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [rowsServer, secondsText = "5"] = process.argv.slice(2);
if (!rowsServer) {
  console.error("usage: node bench/review_server.mjs <zuvo_review_rows_server> [seconds]");
  process.exit(2);
}
const seconds = Number(secondsText);
const largeSampleIndex = 3;
const largeSampleName = "large.wav";

function installed(program) {
  try {
    execFileSync("sh", ["-c", 'command -v "$1"', "sh", program], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

function installTools() {
  const missing = [["wrk", "wrk"], ["nginx", "nginx"]].filter(([program]) => !installed(program) &&
    !existsSync(`/usr/sbin/${program}`)).map(([, pkg]) => pkg);
  if (missing.length === 0) return;
  const policy = "/usr/sbin/policy-rc.d";
  const ownPolicy = !existsSync(policy);
  if (ownPolicy) {
    writeFileSync(policy, "#!/bin/sh\n# Written by bench/review_server.mjs: no service starts while it installs.\nexit 101\n");
    chmodSync(policy, 0o755);
  }
  try {
    console.error(`installing ${missing.join(", ")}`);
    execFileSync("apt-get", ["update"], { stdio: "inherit" });
    execFileSync("apt-get", ["install", "-y", "--no-install-recommends", ...missing], {
      stdio: "inherit",
      env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" },
    });
  } finally {
    if (ownPolicy) rmSync(policy);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitForPort(port) {
  for (let attempt = 0; attempt < 200; attempt++) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/`, { headers: { host: `127.0.0.1:${port}` } });
      await response.arrayBuffer();
      return;
    } catch {
      await new Promise((done) => setTimeout(done, 50));
    }
  }
  throw new Error(`nothing listens on port ${port}`);
}

function startRowsServer(workspace) {
  const child = spawn(rowsServer, ["--workspace", workspace], { stdio: ["ignore", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`the rows server ended with ${code}`)));
    lines.on("line", (line) => {
      const message = JSON.parse(line);
      if (message.review_url) resolve({ child, url: message.review_url });
    });
  });
}

async function startNginx(scratch, root) {
  const port = await freePort();
  const conf = join(scratch, "nginx.conf");
  writeFileSync(conf, `worker_processes 4;
pid ${join(scratch, "nginx.pid")};
error_log ${join(scratch, "nginx-error.log")};
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path ${scratch}/client-body;
  proxy_temp_path ${scratch}/proxy;
  fastcgi_temp_path ${scratch}/fastcgi;
  uwsgi_temp_path ${scratch}/uwsgi;
  scgi_temp_path ${scratch}/scgi;
  types { audio/wav wav; }
  server {
    listen 127.0.0.1:${port};
    root ${root};
    location / { add_header Cache-Control no-store; }
  }
}
`);
  const nginx = existsSync("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
  const child = spawn(nginx, ["-p", scratch, "-c", conf, "-g", "daemon off;"], { stdio: ["ignore", "inherit", "inherit"] });
  await waitForPort(port);
  return { child, url: `http://127.0.0.1:${port}` };
}

// wrk's summary: requests/s, MB/s, median and p99 latency in ms, non-2xx answers.
function runWrk(url, connections, range) {
  const args = ["-t", String(Math.min(connections, 4)), "-c", String(connections), "-d", `${seconds}s`, "--latency"];
  if (range) args.push("-H", `Range: ${range}`);
  args.push(url);
  const out = execFileSync("wrk", args, { encoding: "utf8" });
  const number = (pattern) => {
    const match = out.match(pattern);
    return match ? match : null;
  };
  const toMs = (value, unit) => Number(value) * { us: 0.001, ms: 1, s: 1000, m: 60000 }[unit];
  const toMB = (value, unit) => Number(value) * { B: 1e-6, KB: 1.024e-3, MB: 1.048576, GB: 1073.741824 }[unit];
  const median = number(/\s50%\s+([\d.]+)(us|ms|s|m)\b/);
  const p99 = number(/\s99%\s+([\d.]+)(us|ms|s|m)\b/);
  const transfer = number(/Transfer\/sec:\s+([\d.]+)(B|KB|MB|GB)/);
  const non2xx = number(/Non-2xx or 3xx responses:\s+(\d+)/);
  return {
    requests: Number(number(/Requests\/sec:\s+([\d.]+)/)?.[1] ?? 0),
    megabytes: transfer ? toMB(transfer[1], transfer[2]) : 0,
    median: median ? toMs(median[1], median[2]) : NaN,
    p99: p99 ? toMs(p99[1], p99[2]) : NaN,
    busy: Number(non2xx?.[1] ?? 0),
  };
}

installTools();
const scratch = mkdtempSync(join(tmpdir(), "zuvo-bench-review-"));
// nginx's workers run as an unprivileged user: they must reach the samples.
chmodSync(scratch, 0o755);
const workspace = join(scratch, "workspace");
mkdirSync(workspace);
const server = await startRowsServer(workspace);
const nginx = await startNginx(scratch, join(workspace, ".marlet", "artifacts", "rows-server-samples"));
const rows = [];
try {
  for (const [label, range] of [["64 KiB range", "bytes=0-65535"], ["whole 8,000,000 bytes", null]]) {
    for (const connections of [1, 4, 16]) {
      const zuvo = runWrk(`${server.url}/audio/${largeSampleIndex}`, connections, range);
      const reference = runWrk(`${nginx.url}/${largeSampleName}`, connections, range);
      rows.push({ label, connections, zuvo, reference });
    }
  }
} finally {
  nginx.child.kill("SIGQUIT");
  server.child.kill("SIGTERM");
}
const fixed = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : "-");
console.log("| request | conns | server | req/s | MB/s | median ms | p99 ms | 503s |");
console.log("|---|---|---|---|---|---|---|---|");
for (const { label, connections, zuvo, reference } of rows) {
  for (const [name, figures] of [["zuvo", zuvo], ["nginx", reference]]) {
    console.log(`| ${label} | ${connections} | ${name} | ${fixed(figures.requests)} | ${fixed(figures.megabytes)} | ` +
      `${fixed(figures.median, 2)} | ${fixed(figures.p99, 2)} | ${figures.busy} |`);
  }
}
const whole4 = rows.find((row) => row.label.startsWith("whole") && row.connections === 4);
console.log(`\nwhole-sample throughput at 4 connections, zuvo / nginx: ${fixed(whole4.zuvo.megabytes / whole4.reference.megabytes, 2)} (goal ≥ 0.5)`);
rmSync(scratch, { recursive: true, force: true });
