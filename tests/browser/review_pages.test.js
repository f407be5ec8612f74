// The review pages in Debian's headless Chromium: the review server's test program serves
// generated samples, and one browser visits it as a user would, with JavaScript and
// without, and from a page of another origin.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const serverProgram = process.env.REVIEW_SERVER_BIN;
assert.ok(serverProgram, "REVIEW_SERVER_BIN names the review server's test program");

const assetRoutes = [
  "/review.css", "/theme.js", "/review-page.js", "/timeline.js",
  "/fonts/dm-sans-regular.ttf", "/fonts/dm-sans-bold.ttf", "/fonts/fraunces-semibold.ttf",
];

let browser;
const servers = [];

// Starts the test program, reads lines until the ready line and keeps the process to end it by its pid.
async function startReviewServer(args) {
  const child = spawn(serverProgram, args, { stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  servers.push({ child, exited });
  const lines = createInterface({ input: child.stdout });
  const ready = await new Promise((resolve, reject) => {
    lines.on("line", (line) => {
      const message = JSON.parse(line);
      if (message.review_url) resolve(message);
    });
    exited.then(({ code, signal }) => reject(new Error(`review server ended before its ready line (${code ?? signal})`)));
  });
  return ready;
}

async function stopReviewServers() {
  for (const { child, exited } of servers.splice(0)) {
    if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, "SIGTERM");
    await exited;
  }
}

before(async () => {
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--no-first-run", "--disable-sync"],
  });
  // Debian's Chromium moves with security updates: the log names the one that ran.
  console.log(`Chromium ${browser.version()}`);
});

after(async () => {
  await stopReviewServers();
  await browser?.close();
});

// Polls `probe` until it gives a truthy value; no fixed sleeps.
async function eventually(probe, what, deadlineMs = 20000) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
