// What a user sees and does on the review and submitted pages of the engine's own review child,
// in Debian's headless Chromium: assets within the page policy, fonts, themes, the selection
// count, the active card, status polling, the copy button, keyboard focus and a phone's width.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { eventually, launchChromium } from "./browser_support.mjs";
import { decodePng, hexColour, sameColour } from "./png_pixels.mjs";
import { startReviewChild, stopReviewChildren, submittedReviewPath, writeSessionFile } from "./review_child.mjs";

const pagePolicy = "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; " +
  "connect-src 'self'; media-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

const assetTypes = {
  "/review.css": "text/css; charset=utf-8",
  "/theme.js": "text/javascript; charset=utf-8",
  "/review-page.js": "text/javascript; charset=utf-8",
  "/timeline.js": "text/javascript; charset=utf-8",
  "/fonts/dm-sans-regular.ttf": "font/ttf",
  "/fonts/dm-sans-bold.ttf": "font/ttf",
  "/fonts/fraunces-semibold.ttf": "font/ttf",
};

const themeColours = {
  brisel: { background: "#faf8f0", focus: "#966b00" },
  dark: { background: "#141414", focus: "#f3e762" },
  sage: { background: "#f4f5f1", focus: "#b65123" },
};

const connectedText = "Local review server connected · checking render progress";
const lostText = "Local review connection lost. Saved choices remain on disk; ask your assistant to resume.";
const unverifiedText = "Chat connection could not be verified. Ask your assistant to resume this review.";

// One child outside hand-off for the tests that save nothing, and one hand-off child whose
// session the submitted-page tests share, in file order; the last test ends it. Both start
// while Chromium does.
let browser;
let reviewChild;
let handoffChild;
const plainChild = () => reviewChild;
const sessionChild = () => handoffChild;
before(async () => {
  reviewChild = startReviewChild();
  handoffChild = startReviewChild({ handoff: true });
  [browser] = await Promise.all([launchChromium(), reviewChild, handoffChild]);
});
after(async () => {
  await browser?.close();
  await stopReviewChildren();
});

// Console errors, uncaught exceptions and policy violations (reported to the console by an
// init script, which the policy does not cover) of every document the page shows.
async function watchedPage(context) {
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) =>
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`));
  });
  const page = await context.newPage();
  page.problems = [];
  page.on("console", (message) => {
    if (message.type() === "error") page.problems.push(message.text());
  });
  page.on("pageerror", (error) => page.problems.push(error.message));
  return page;
}

// Stores a theme before any page script runs, as an earlier visit would have.
const storedTheme = (theme) => (context) =>
  context.addInitScript((value) => localStorage.setItem("zuvo.review.theme", value), theme);

async function openPage(url, { viewport = { width: 1024, height: 768 }, prepare } = {}) {
  const context = await browser.newContext({ viewport });
  if (prepare) await prepare(context);
  const page = await watchedPage(context);
  await page.goto(url + "/");
  return { context, page };
}

async function pixelsOf(page, clip) {
  return decodePng(await page.screenshot(clip ? { clip } : {}));
}

async function assertBackground(page, theme) {
  const shot = await pixelsOf(page);
  const wanted = hexColour(themeColours[theme].background);
  for (const [x, y] of [[2, 2], [shot.width - 3, 2]]) {
    assert.ok(sameColour(shot.at(x, y), wanted), `background ${shot.at(x, y)} of ${theme} at ${x},${y}`);
  }
}

const rootTheme = (page) => page.evaluate(() => document.documentElement.dataset.theme);

// Submits the review page by its button; the hand-off server answers with the submitted page.
async function submitOnce(page) {
  if ((await page.locator("h1").textContent()) === "Choices saved") return;
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("button.desk-apply")]);
  assert.equal(await page.locator("h1").textContent(), "Choices saved");
}

async function assertLoadedWithinPolicy(page, responses) {
  await page.waitForLoadState("load");
  const faces = await page.evaluate(() => Promise.all(['400 1em "DM Sans"', '700 1em "DM Sans"', '600 1em "Fraunces"']
    .map(async (font) => (await document.fonts.load(font)).map((face) => `${face.weight} ${face.status}`))));
  assert.deepEqual(faces, [["400 loaded"], ["700 loaded"], ["600 loaded"]]);
  const served = new Map();
  for (const response of responses) {
    const path = new URL(response.url()).pathname;
    if (path.startsWith("/audio/")) continue;
    assert.equal(response.status(), 200, path);
    const headers = await response.allHeaders();
    assert.equal(headers["cache-control"], "no-store", path);
    assert.equal(headers["x-content-type-options"], "nosniff", path);
    assert.equal(headers["referrer-policy"], "same-origin", path);
    assert.equal(headers["content-security-policy"], pagePolicy, path);
    served.set(path, headers["content-type"]);
  }
  for (const [path, type] of Object.entries(assetTypes)) {
    if (path === "/timeline.js" && !served.has(path)) continue;
    assert.equal(served.get(path), type, path);
  }
  assert.deepEqual(page.problems, []);
}

// The page's status polls (fetches of "/") by its own clock: when each started, when the page
// had its answer (the body read, or the fetch failed) and how many started while another was
// still out. Installed after the test's clock, so the times are the clock's.
function recordPolls() {
  const record = { starts: [], ends: [], overlapping: 0 };
  window.pollRecord = record;
  const pageFetch = window.fetch;
  window.fetch = function recordedFetch(resource, options) {
    if (new URL(String(resource), location.href).pathname !== "/") return pageFetch.call(this, resource, options);
    if (record.starts.length !== record.ends.length) record.overlapping += 1;
    record.starts.push(performance.now());
    const ended = () => record.ends.push(performance.now());
    return pageFetch.call(this, resource, options).then((response) => {
      const text = response.text.bind(response);
      response.text = () => text().finally(ended);
      return response;
    }, (error) => {
      ended();
      throw error;
    });
  };
}

// The page's timers run on a clock that stands still unless the test moves it.
async function stoppedClock(context) {
  await context.clock.install();
  await context.clock.pauseAt(Date.now() + 60000);
  await context.addInitScript(recordPolls);
}

const pollCounts = (page) =>
  page.evaluate(() => ({ started: window.pollRecord.starts.length, ended: window.pollRecord.ends.length }));

// The page has its answer to every poll it started (and has set its next timer: the answer
// and what the page does with it come in one go, never split by a call from the test).
async function pollsAnswered(page) {
  const { started } = await pollCounts(page);
  await eventually(async () => (await pollCounts(page)).ended === started, "the poll's answer");
  return started;
}

// With no poll out: 2999 ms on the clock start none, the next millisecond starts exactly one.
// Waits for its answer.
async function runToNextPoll(page) {
  const { started, ended } = await pollCounts(page);
  assert.equal(ended, started, "no poll is out");
  await page.clock.runFor(2999);
  assert.equal((await pollCounts(page)).started, started, "no poll within 2999 ms of the last one's answer");
  await page.clock.runFor(1);
  assert.equal((await pollCounts(page)).started, started + 1, "one poll 3000 ms after the last one's answer");
  await pollsAnswered(page);
}

const resumeMessage = (sessionPath) => `Resume Zuvo audio review session ${sessionPath}. Read video_wait_audio_review, ` +
  "acknowledge its exact revision with video_acknowledge_audio_review, then validate and render the approved cuts " +
  "from the original source. Report progress and ready only after final validation.";

// Headless Chromium lets a clicked page write the clipboard whatever its permissions, so the
// clipboard is replaced: one that records the text, one that refuses.
const clipboards = {
  recording: () => Object.defineProperty(navigator.clipboard, "writeText", {
    value: async (text) => { window.copiedText = text; },
  }),
  refusing: () => Object.defineProperty(navigator.clipboard, "writeText", {
    value: async () => { throw new DOMException("Write permission denied.", "NotAllowedError"); },
  }),
};

const controlSelector = "a[href], button, input:not([type=hidden]), select, textarea, summary, audio[controls]";

// Walks the page with Tab only (Enter opens a closed details), until focus comes back to the
// first control. Each newly focused control must show a ring of the focus colour around it.
async function walkWithTab(page, theme) {
  const focus = hexColour(themeColours[theme].focus);
  const reached = [];
  for (let presses = 0; presses < 150; presses++) {
    await page.keyboard.press("Tab");
    const now = await page.evaluate((selector) => {
      const element = document.activeElement;
      if (!element || !element.matches(selector)) return null;
      window.reachedControls ??= [];
      const known = window.reachedControls.indexOf(element);
      if (known >= 0) return { known };
      window.reachedControls.push(element);
      const box = element.getBoundingClientRect();
      const closedDetails = element.matches("summary") && !element.parentElement.open;
      return { box: { x: box.x, y: box.y, width: box.width, height: box.height }, closedDetails,
        name: element.outerHTML.slice(0, 60) };
    }, controlSelector);
    if (!now) continue;
    if (now.known === 0) break;
    if (now.known !== undefined) continue;
    reached.push(now.name);
    await assertFocusRing(page, now.box, focus, now.name);
    if (now.closedDetails) await page.keyboard.press("Enter");
  }
  const missed = await page.evaluate((selector) => [...document.querySelectorAll(selector)]
    .filter((element) => element.getClientRects().length > 0 && !(window.reachedControls ?? []).includes(element))
    .map((element) => element.outerHTML.slice(0, 60)), controlSelector);
  assert.deepEqual(missed, [], "controls Tab never reached");
  return reached;
}

// Counts focus-coloured pixels in a band of 8 px around the control, outside its own box.
async function assertFocusRing(page, box, focus, name) {
  const viewport = page.viewportSize();
  const left = Math.max(0, Math.floor(box.x - 8));
  const top = Math.max(0, Math.floor(box.y - 8));
  const right = Math.min(viewport.width, Math.ceil(box.x + box.width + 8));
  const bottom = Math.min(viewport.height, Math.ceil(box.y + box.height + 8));
  const shot = await pixelsOf(page, { x: left, y: top, width: right - left, height: bottom - top });
  let ring = 0;
  for (let y = 0; y < shot.height; y++) {
    for (let x = 0; x < shot.width; x++) {
      const pageX = left + x + 0.5;
      const pageY = top + y + 0.5;
      const inside = pageX > box.x && pageX < box.x + box.width && pageY > box.y && pageY < box.y + box.height;
      if (!inside && sameColour(shot.at(x, y), focus)) ring++;
    }
  }
  assert.ok(ring >= box.width + box.height, `a focus ring around ${name} (${ring} px)`);
}

const sidewaysOverflow = (page) =>
  page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);

const phone = { width: 375, height: 740 };

// The tests on the child outside hand-off run alongside each other and alongside the
// session's, which run in file order.
describe("the pages of the engine's review child", { concurrency: true }, () => {
  describe("outside hand-off: nothing is saved", { concurrency: true }, () => {
    test("themes: Ivory first, a chosen theme kept across reloads, a bogus or unavailable storage", { timeout: 90000 }, async () => {
      const { url } = await plainChild();
      const viewport = { width: 800, height: 600 };
      // Three visits with storages of their own, side by side.
      const chosen = async () => {
        const { context, page } = await openPage(url, { viewport });
        assert.equal(await rootTheme(page), "brisel");
        assert.equal(await page.inputValue("[data-theme-picker]"), "brisel");
        assert.equal(await page.locator("[data-theme-picker] option:checked").textContent(), "Ivory");
        await assertBackground(page, "brisel");

        await page.selectOption("[data-theme-picker]", "dark");
        assert.equal(await rootTheme(page), "dark");
        assert.equal(await page.evaluate(() => localStorage.getItem("zuvo.review.theme")), "dark");
        await assertBackground(page, "dark");
        await page.reload();
        assert.equal(await rootTheme(page), "dark");
        assert.equal(await page.inputValue("[data-theme-picker]"), "dark");
        await assertBackground(page, "dark");
        await page.selectOption("[data-theme-picker]", "sage");
        assert.equal(await rootTheme(page), "sage");
        await assertBackground(page, "sage");
        assert.deepEqual(page.problems, []);
        await context.close();
      };
      const bogusStored = async () => {
        const bogus = await openPage(url, { viewport, prepare: storedTheme("neon") });
        assert.equal(await rootTheme(bogus.page), "brisel");
        assert.equal(await bogus.page.inputValue("[data-theme-picker]"), "brisel");
        await assertBackground(bogus.page, "brisel");
        await bogus.context.close();
      };
      const storageLocked = async () => {
        const locked = await openPage(url, {
          viewport,
          prepare: (context) => context.addInitScript(() => Object.defineProperty(window, "localStorage", {
            configurable: true,
            get() {
              throw new DOMException("storage is switched off", "SecurityError");
            },
          })),
        });
        assert.equal(await locked.page.evaluate(() => { try { localStorage; return "open"; } catch { return "throws"; } }),
          "throws");
        assert.equal(await rootTheme(locked.page), "brisel");
        await locked.page.selectOption("[data-theme-picker]", "dark");
        assert.equal(await rootTheme(locked.page), "dark");
        await assertBackground(locked.page, "dark");
        assert.deepEqual(locked.page.problems, []);
        await locked.context.close();
      };
      await Promise.all([chosen(), bogusStored(), storageLocked()]);
    });

    test("ticking sounds updates the count, the card worked in is marked active, its time follows the range", { timeout: 90000 }, async () => {
      const { url } = await plainChild();
      const { context, page } = await openPage(url);
      const cards = page.locator(".sound-card");
      const active = () => cards.evaluateAll((all) =>
        all.map((card, i) => (card.getAttribute("aria-current") === "true" ? i : -1)).filter((i) => i >= 0));
      assert.deepEqual(await active(), []);
      const count = page.locator("[data-selection-count]");
      assert.equal(await count.textContent(), "0 sounds selected");
      await page.check("#sound-0");
      assert.equal(await count.textContent(), "1 sound selected");
      await page.check("#sound-1");
      assert.equal(await count.textContent(), "2 sounds selected");
      await page.uncheck("#sound-0");
      assert.equal(await count.textContent(), "1 sound selected");
      await page.uncheck("#sound-1");
      assert.equal(await count.textContent(), "0 sounds selected");

      await cards.nth(0).locator("strong").click();
      assert.deepEqual(await active(), [0]);
      await cards.nth(1).locator("strong").click();
      assert.deepEqual(await active(), [1]);
      assert.deepEqual(await cards.evaluateAll((all) => all.map((card) => card.classList.contains("is-active"))),
        [false, true]);
      // Reaching a card from the keyboard makes it the active one too.
      await page.focus("#sound-0");
      assert.deepEqual(await active(), [0]);

      // The waveform element announces its range in sample-local milliseconds; the card shows its
      // start in source time, as the server wrote it.
      const times = () => page.locator("[data-card-time]").allTextContents();
      assert.deepEqual(await times(), ["00:01.00", "00:09.50"]);
      await page.locator("zuvo-waveform").nth(1).evaluate((waveform) => waveform.dispatchEvent(new CustomEvent(
        "zuvo-range-change", { bubbles: true, composed: true, detail: { index: 1, startMs: 1250, endMs: 1750 } })));
      assert.deepEqual(await times(), ["00:01.00", "00:10.25"]);
      assert.deepEqual(page.problems, []);
      await context.close();
    });

    test("every control of the review page is reached with Tab and ringed in the theme's focus colour; a phone's width needs no sideways scroll", { timeout: 90000 }, async () => {
      const { url } = await plainChild();
      await Promise.all([["brisel", phone], ["dark", { width: 1024, height: 768 }], ["sage", phone]].map(async ([theme, viewport]) => {
        const { context, page } = await openPage(url, { viewport, prepare: storedTheme(theme) });
        assert.equal(await rootTheme(page), theme);
        const reached = await walkWithTab(page, theme);
        assert.ok(reached.length >= 7, `controls reached: ${reached.join(", ")}`);
        assert.equal(await sidewaysOverflow(page), 0, `the review page at ${viewport.width} px in ${theme}`);
        await context.close();
      }));
    });
  });

  describe("one hand-off session, in order: submitted; followed and copied; walked; ended", { concurrency: false }, () => {
    test("both pages load every asset with the fixed headers, within the page policy, with their fonts", { timeout: 90000 }, async () => {
      const child = await sessionChild();
      const context = await browser.newContext();
      const page = await watchedPage(context);
      let responses = [];
      page.on("response", (response) => responses.push(response));
      await page.goto(child.url + "/");
      assert.equal(await page.locator("button.desk-apply").textContent(), "Apply changes ↗");
      await assertLoadedWithinPolicy(page, responses);
      assert.ok(responses.some((response) => new URL(response.url()).pathname === "/timeline.js"));

      responses = [];
      await submitOnce(page);
      await assertLoadedWithinPolicy(page, responses.filter((response) => response.request().method() === "GET"));
      await context.close();
    });

    // After the submission: the stages followed on one page, the message copied on others.
    describe("submitted", { concurrency: true }, () => {
      test("the submitted page polls one fetch at a time, 3 s after the last answer, and shows each stage file at the next poll", { timeout: 90000 }, async () => {
        const child = await sessionChild();
        const { context, page } = await openPage(child.url, { prepare: stoppedClock });
        await submitOnce(page);
        // A mark in this document: every change below must come without a reload.
        await page.evaluate(() => { window.sameDocument = true; });
        const status = () => page.locator("[data-handoff] h2").textContent();
        const hostStatus = () => page.locator("[data-host-status]").textContent();
        // The first poll starts as the page loads.
        assert.equal(await pollsAnswered(page), 1);
        assert.equal(await page.locator("[data-connection]").textContent(), connectedText);
        assert.equal(await status(), "Saved — waiting for your assistant");
        assert.equal(await hostStatus(),
          "Chat is not actively waiting. Apply saves your choices; it cannot wake a stopped chat. Ask your assistant to " +
          "resume this review.");

        const reviewPath = submittedReviewPath(child);
        assert.ok(reviewPath);
        const record = (stage, output_path = null) => ({ session_path: child.sessionPath, review_path: reviewPath, stage, output_path });

        writeSessionFile(child, "host-received.json", record("received"));
        writeSessionFile(child, "received.json", record("received"));
        await runToNextPoll(page);
        assert.equal(await status(), "Received by your assistant");
        assert.equal(await hostStatus(), "Your chat acknowledged these saved choices. Render progress is shown separately.");
        for (const [file, stage, text] of [
          ["validating.json", "validating", "Last reported: checking cuts"],
          ["rendering.json", "rendering", "Last reported: rendering video"],
          ["progress.json", "needs_review", "Paused for review — your selections are saved"],
        ]) {
          writeSessionFile(child, file, record(stage));
          await runToNextPoll(page);
          assert.equal(await status(), text, `the ${stage} status`);
        }

        writeSessionFile(child, "continuation-error.json", { error: "clean preview: ffmpeg ended with <status 1>" });
        await runToNextPoll(page);
        assert.equal(await page.locator("[data-handoff] details summary").textContent(), "Why it stopped");
        assert.equal(await page.locator("[data-handoff] details pre").textContent(), "clean preview: ffmpeg ended with <status 1>");

        const video = ".marlet/artifacts/take-clean-review.mp4";
        copyFileSync(join(child.workspace, "media", "talk.mp4"), join(child.workspace, video));
        writeSessionFile(child, "ready.json", record("ready", video));
        await runToNextPoll(page);
        assert.equal(await status(), "Ready — your assistant has reported the video complete");
        const link = page.locator("[data-handoff] a[download]");
        assert.equal(await link.textContent(), "Download revised video");
        const [download] = await Promise.all([page.waitForEvent("download"), link.click()]);
        assert.equal(new URL(download.url()).pathname, "/result");
        assert.ok(readFileSync(await download.path()).equals(readFileSync(join(child.workspace, video))));

        // A poll the server is slow to answer: 10 s on the clock start no second one, and the next
        // comes 3 s after its answer, not after its start.
        let answer;
        const held = new Promise((resolve) => { answer = resolve; });
        await page.route(child.url + "/", async (route) => {
          if (route.request().resourceType() === "fetch") await held;
          await route.continue();
        });
        const { started } = await pollCounts(page);
        await page.clock.runFor(3000);
        assert.deepEqual(await pollCounts(page), { started: started + 1, ended: started });
        await page.clock.runFor(10000);
        assert.deepEqual(await pollCounts(page), { started: started + 1, ended: started });
        answer();
        await pollsAnswered(page);
        await runToNextPoll(page);
        await page.unrouteAll();

        assert.equal(await page.evaluate(() => window.sameDocument), true);
        // Over every poll of this document: none started while another was out, each 3000 ms after
        // the last one's answer by the page's clock.
        const { starts, ends, overlapping } = await page.evaluate(() => window.pollRecord);
        assert.equal(overlapping, 0);
        assert.equal(ends.length, starts.length);
        for (let i = 1; i < starts.length; i++) {
          assert.ok(Math.abs(starts[i] - ends[i - 1] - 3000) < 1e-6, `poll ${i} started ${starts[i] - ends[i - 1]} ms after the last answer`);
        }
        assert.deepEqual(page.problems, []);
        await context.close();
      });

      test("the resume message is copied, or left selected to copy by hand when the clipboard refuses", { timeout: 90000 }, async () => {
        const child = await sessionChild();
        // The page polls once only (its clock stands still): the stages written alongside leave it as it is.
        await Promise.all([["recording", "Copied"], ["refusing", "Select and copy the resume message manually."]].map(async ([clipboard, shown]) => {
          const { context, page } = await openPage(child.url, {
            prepare: async (context) => {
              await stoppedClock(context);
              await context.addInitScript(clipboards[clipboard]);
            },
          });
          await submitOnce(page);
          await page.click(".submission-recovery summary");
          await page.click("[data-copy-resume]");
          await eventually(async () => (await page.locator("[data-copy-status]").textContent()) === shown, `"${shown}"`);
          if (clipboard === "recording") {
            assert.equal(await page.evaluate(() => window.copiedText), resumeMessage(child.sessionPath));
          } else {
            assert.deepEqual(await page.evaluate(() => {
              const message = document.querySelector("[data-resume]");
              return [document.activeElement === message, message.selectionStart, message.selectionEnd];
            }), [true, 0, resumeMessage(child.sessionPath).length]);
          }
          assert.deepEqual(page.problems, []);
          await context.close();
        }));
      });
    });

    test("every control of the submitted page is reached with Tab and ringed in the theme's focus colour at a phone's width", { timeout: 90000 }, async () => {
      const child = await sessionChild();
      await Promise.all(["brisel", "dark"].map(async (theme) => {
        const { context, page } = await openPage(child.url, { viewport: phone, prepare: storedTheme(theme) });
        await submitOnce(page);
        assert.equal(await rootTheme(page), theme);
        await walkWithTab(page, theme);
        assert.equal(await page.locator(".submission-recovery").evaluate((details) => details.open), true);
        assert.equal(await sidewaysOverflow(page), 0, `the submitted page at 375 px in ${theme}`);
        await context.close();
      }));
    });

    test("when the review child ends, the next poll says the connection is lost and the chat unverified, and polling goes on", { timeout: 90000 }, async () => {
      const child = await sessionChild();
      const { context, page } = await openPage(child.url, { prepare: stoppedClock });
      await submitOnce(page);
      assert.equal(await pollsAnswered(page), 1);
      assert.equal(await page.locator("[data-connection]").textContent(), connectedText);
      await child.stop();
      await runToNextPoll(page);
      assert.equal(await page.locator("[data-connection]").textContent(), lostText);
      assert.equal(await page.locator("[data-host-status]").textContent(), unverifiedText);
      // A failed poll is followed by the next on the same rule.
      await runToNextPoll(page);
      assert.equal(await page.locator("[data-connection]").textContent(), lostText);
      assert.equal((await page.evaluate(() => window.pollRecord)).overlapping, 0);
      await context.close();
    });
  });
});
