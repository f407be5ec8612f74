// The review pages in Debian's headless Chromium: the review server's test program serves
// generated samples, and one browser visits it as a user would, with JavaScript and
// without, and from a page of another origin.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { eventually, launchChromium } from "./browser_support.mjs";

const serverProgram = process.env.REVIEW_SERVER_BIN;
assert.ok(serverProgram, "REVIEW_SERVER_BIN names the review server's test program");

const assetRoutes = [
  "/review.css", "/theme.js", "/review-page.js", "/timeline.js",
  "/fonts/dm-sans-regular.ttf", "/fonts/dm-sans-bold.ttf", "/fonts/fraunces-semibold.ttf",
];

let browser;
const servers = [];
const workspaces = [];

// Starts the test program in a workspace of its own, reads lines until the ready line and
// keeps the process to end it by its pid.
async function startReviewServer(...options) {
  const workspace = mkdtempSync(join(tmpdir(), "zuvo-browser-"));
  workspaces.push(workspace);
  const child = spawn(serverProgram, ["--workspace", workspace, ...options], { stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  servers.push({ child, exited });
  const printed = [];
  const ready = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on("line", (line) => {
      const message = JSON.parse(line);
      printed.push(message);
      if (message.review_url) resolve(message);
    });
    exited.then(({ code, signal }) => reject(new Error(`review server ended before its ready line (${code ?? signal})`)));
  });
  return { url: ready.review_url, workspace, printed };
}

async function stopReviewServers() {
  for (const { child, exited } of servers.splice(0)) {
    if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, "SIGTERM");
    await exited;
  }
}

// One server for the tests that save nothing and one for each test that saves: a start costs
// seconds, so all three start while Chromium does.
let sharedServer;
let savingServer;
let handoffServer;
const readOnlyServer = () => sharedServer;

before(async () => {
  sharedServer = startReviewServer();
  savingServer = startReviewServer();
  handoffServer = startReviewServer("--handoff");
  [browser] = await Promise.all([launchChromium(), sharedServer, savingServer, handoffServer]);
});

after(async () => {
  await stopReviewServers();
  await browser?.close();
  for (const workspace of workspaces) rmSync(workspace, { recursive: true, force: true });
});

// Submits the page's form by its button and gives the answer to the POST.
async function submitReview(page) {
  const [answer] = await Promise.all([
    page.waitForResponse((response) => response.request().method() === "POST"),
    page.waitForNavigation({ waitUntil: "load" }),
    page.click("button.desk-apply"),
  ]);
  return answer;
}

const formToken = (page) => page.locator("input[name=token]").getAttribute("value");

test("every asset of the served page answers 200", { timeout: 90000 }, async () => {
  const { url } = await readOnlyServer();
  const context = await browser.newContext();
  const page = await context.newPage();
  const loaded = [];
  page.on("response", (response) => loaded.push([new URL(response.url()).pathname, response.status()]));
  const answer = await page.goto(url + "/");
  assert.equal(answer.status(), 200);
  assert.equal(await page.locator(".desk-count").textContent(), "4 sounds to review");
  await page.waitForLoadState("load");
  for (const [path, status] of loaded) {
    if (!path.startsWith("/audio/")) assert.equal(status, 200, path);
  }
  // Fonts load only where the stylesheet uses them: every route is fetched by the page too.
  const statuses = await page.evaluate(
    (routes) => Promise.all(routes.map((route) => fetch(route).then((response) => response.status))), assetRoutes);
  assert.deepEqual(statuses, assetRoutes.map(() => 200));
  await context.close();
});

test("a clicked sample plays through byte ranges answered 206", { timeout: 90000 }, async () => {
  const { url } = await readOnlyServer();
  const context = await browser.newContext();
  const page = await context.newPage();
  const ranges = [];
  page.on("response", async (response) => {
    if (new URL(response.url()).pathname !== "/audio/0") return;
    ranges.push({ range: await response.request().headerValue("range"), status: response.status() });
  });
  await page.goto(url + "/");
  const audio = page.locator("audio").first();
  await audio.scrollIntoViewIfNeeded();
  await eventually(() => audio.evaluate((element) => element.readyState >= 1), "the sample's metadata");
  const box = await audio.boundingBox();
  // The play button sits at the left end of Chromium's audio controls.
  await page.mouse.click(box.x + 20, box.y + box.height / 2);
  await eventually(() => audio.evaluate((element) => element.currentTime > 0.3), "playback to advance");
  assert.ok(ranges.length > 0, "the sample was requested");
  for (const { range, status } of ranges) {
    assert.match(range ?? "", /^bytes=\d+-\d*$/);
    assert.equal(status, 206);
  }
  await context.close();
});

test("without JavaScript a ticked sound is refused, then forms are saved again and again", { timeout: 90000 }, async () => {
  const { url, workspace, printed } = await savingServer;
  const context = await browser.newContext({ javaScriptEnabled: false });
  const page = await context.newPage();
  await page.goto(url + "/");
  const firstToken = await formToken(page);
  await page.check("#sound-0");
  assert.equal((await submitReview(page)).status(), 409);
  assert.equal(await page.locator("body").textContent(),
    "Selections not saved: every selected sound needs both exact handles; enable JavaScript and reload. " +
    "Return to the review page and reload.");

  // The refusal changed nothing: same token, nothing ticked, no notice.
  await page.goto(url + "/");
  assert.equal(await formToken(page), firstToken);
  assert.equal(await page.locator("input[name=remove]:checked").count(), 0);
  assert.equal(await page.locator(".notice").count(), 0);
  const stale = await context.newPage();
  await stale.goto(url + "/");

  assert.equal((await submitReview(page)).status(), 303);
  assert.equal(new URL(page.url()).pathname, "/");
  assert.equal(await page.locator(".notice strong").textContent(), "Selections saved.");
  assert.equal(await page.locator("button.desk-apply").textContent(), "Save removal choices ↗");
  const saved = printed.at(-1);
  assert.equal(saved.status, "needs_boundary_validation");
  assert.match(saved.saved_review, /^\.marlet\/artifacts\/audio-review-selections-[A-Za-z0-9]{6}\.json$/);
  assert.ok(existsSync(join(workspace, saved.saved_review)));
  assert.equal(await page.locator(".desk-review-info code").textContent(), saved.saved_review);
  const secondToken = await formToken(page);
  assert.notEqual(secondToken, firstToken);

  // Outside hand-off the next form is saved too, under the new token; a page from before is stale.
  assert.equal((await submitReview(page)).status(), 303);
  assert.notEqual(await formToken(page), secondToken);
  assert.equal((await submitReview(stale)).status(), 409);
  assert.match(await stale.locator("body").textContent(), /invalid or stale form; reload before saving/);
  await context.close();
});

test("without JavaScript a hand-off form leads to the submitted page, and only once", { timeout: 90000 }, async () => {
  const { url } = await handoffServer;
  const context = await browser.newContext({ javaScriptEnabled: false });
  const page = await context.newPage();
  await page.goto(url + "/");
  const second = await context.newPage();
  await second.goto(url + "/");
  assert.equal(await page.locator("button.desk-apply").textContent(), "Apply changes ↗");
  assert.equal((await submitReview(page)).status(), 303);
  assert.equal(await page.locator("h1").textContent(), "Choices saved");
  assert.equal(await page.locator("h2").textContent(), "Saved — waiting for your assistant");
  assert.equal(await page.locator(".submission-row").count(), 4);

  assert.equal((await submitReview(second)).status(), 409);
  assert.equal(await second.locator("body").textContent(), "Already submitted. Start a new review to revise these choices.");
  await context.close();
});

test("a page of another origin cannot read from, post to or reach the review server by name", { timeout: 90000 }, async () => {
  const { url } = await readOnlyServer();
  const other = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(`<!doctype html><p id="fetched">pending</p>
<form id="post" method="post" action="${url}/"><input type="hidden" name="token" value="x"></form>
<script>
fetch(${JSON.stringify(url + "/")}).then((r) => String(r.status), (e) => e.message)
  .then((text) => { document.getElementById("fetched").textContent = text; });
</script>`);
  });
  await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${other.address().port}/`);
    const fetched = await eventually(async () => {
      const text = await page.locator("#fetched").textContent();
      return text !== "pending" && text;
    }, "the other origin's fetch");
    assert.equal(fetched, "Failed to fetch");

    const [posted] = await Promise.all([
      page.waitForNavigation({ waitUntil: "load" }),
      page.evaluate(() => document.getElementById("post").submit()),
    ]);
    assert.equal(posted.status(), 403);
    assert.equal(await page.locator("body").textContent(), "Local same-origin requests only");

    const byName = await page.goto(url.replace("127.0.0.1", "localhost") + "/");
    assert.equal(byName.status(), 403);
    assert.equal(await page.locator("body").textContent(), "Local same-origin requests only");
    await context.close();
  } finally {
    await new Promise((resolve) => other.close(resolve));
  }
});
