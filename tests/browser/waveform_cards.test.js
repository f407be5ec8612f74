// The waveform cards in Debian's headless Chromium, served by the engine's own review child
// (`kadrel --review-ui ... --handoff`) over a generated workspace: one row with a saved
// selection, one with only its suggested range. A user moves the handles with the keyboard
// and the pointer, plays selections, and submits; the revision on disk holds the handles.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { eventually, launchChromium } from "./browser_support.mjs";
import { decodePng, hexColour, sameColour } from "./png_pixels.mjs";
import { startReviewChild, stopReviewChildren, submittedReviewPath } from "./review_child.mjs";

const savedNote = "Saved range. Adjust if needed, then save your choices.";
const suggestedNote = "Suggested range—not approved. Listen, adjust, then tick Remove.";
// The default theme's colours of the drawing.
const ivory = { waveform: hexColour("#5c5850"), selection: [...hexColour("#d9bc00"), 0x55], focus: "rgb(150, 107, 0)" };

// The first row was saved before, ticked, from 0.8125 to 1.3337 s; the second has only its
// candidate, 9.5 to 10 s in a sample from 9 s.
const savedBefore = {
  id: "row-1", event_id: "ev-1", label: "Breath 1", remove: true, boundary_status: "needs_boundary_validation",
  sample_path: ".marlet/artifacts/take-ev-1.wav", sample_source_start_seconds: 0, locator_seconds: 1.2,
  selection: { start_seconds: 0.8125, end_seconds: 1.3337, context_duration_seconds: 3 },
};
const startChild = () => startReviewChild({ handoff: true, removalIntents: [savedBefore] });

// One child for the scenarios that submit nothing and one for the one that submits, both
// started while Chromium is.
let browser;
let sharedChild;
let submittingChild;
const readOnlyChild = () => sharedChild;

before(async () => {
  sharedChild = startChild();
  submittingChild = startChild();
  [browser] = await Promise.all([launchChromium(), sharedChild, submittingChild]);
});

after(async () => {
  await stopReviewChildren();
  await browser?.close();
});

// The page once both elements are defined and every one has its shadow tree styled.
async function openReviewPage(context, url) {
  const page = await context.newPage();
  await page.goto(url + "/");
  await eventually(() => page.evaluate(() =>
    Boolean(customElements.get("zuvo-waveform") && customElements.get("zuvo-waveform-overview")) &&
    [...document.querySelectorAll("zuvo-waveform, zuvo-waveform-overview")]
      .every((element) => element.shadowRoot && element.hasAttribute("data-styled"))), "styled waveform elements");
  return page;
}

const card = (page, i) => page.locator("article.sound-card").nth(i);
const startHandle = (page, i) => card(page, i).getByRole("slider", { name: /^Selection start, / });
const endHandle = (page, i) => card(page, i).getByRole("slider", { name: /^Selection end, / });
const cardConfig = async (page, i) => JSON.parse(await card(page, i).locator("zuvo-waveform").getAttribute("data-config"));

// What the form would post for row i, and what the handles show.
async function postedRange(page, i) {
  return page.evaluate((index) => {
    const data = new FormData(document.querySelector("form[data-review-form]"));
    return [data.getAll(`start_${index}`), data.getAll(`end_${index}`)];
  }, i);
}
async function shownRange(page, i) {
  const start = Number(await startHandle(page, i).getAttribute("aria-valuenow"));
  const end = Number(await endHandle(page, i).getAttribute("aria-valuenow"));
  assert.deepEqual(await postedRange(page, i), [[String(start)], [String(end)]], `row ${i}'s fields follow its handles`);
  return [start, end];
}

// Minutes and seconds as the card shows them: 75.5 s is 01:15.50.
const cardTime = (seconds) =>
  `${String(Math.floor(seconds / 60)).padStart(2, "0")}:${(seconds % 60).toFixed(2).padStart(5, "0")}`;

async function press(page, handle, key, times = 1) {
  await handle.focus();
  for (let n = 0; n < times; n += 1) await page.keyboard.press(key);
}

// Drags from the middle of `target` by dx pixels, as a mouse would.
async function drag(page, target, dx) {
  const box = await target.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y, { steps: 4 });
  await page.mouse.move(x + dx, y, { steps: 4 });
  await page.mouse.up();
}

const over = ([r, g, b, a], under) => [r, g, b].map((value, k) => Math.round((value * a + under[k] * (255 - a)) / 255));

// Records the page's audio contexts and every buffer played, with its start and end times.
function recordPlayback() {
  window.playbackRecord = { contexts: [], starts: [] };
  const NativeContext = window.AudioContext;
  window.AudioContext = class extends NativeContext {
    constructor(...options) {
      super(...options);
      window.playbackRecord.contexts.push(this);
    }
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function startRecorded(when, offset, duration) {
    const record = { offset, duration, startedAt: performance.now(), endedAt: null };
    window.playbackRecord.starts.push(record);
    this.addEventListener("ended", () => { record.endedAt = performance.now(); });
    return start.call(this, when, offset, duration);
  };
}

// Every scenario has a page of its own and saves nothing to another's child: they run alongside
// each other.
describe("waveform cards", { concurrency: true }, () => {
  test("cards start from their ranges, with their notes, and the keyboard moves a handle within the sample", { timeout: 90000 }, async () => {
    const { url } = await readOnlyChild();
    const context = await browser.newContext();
    const page = await openReviewPage(context, url);

    // Rounded to whole milliseconds: 0.8125 s is 813 ms.
    const expected = [[813, 1334, true], [500, 1000, false]];
    for (const [i, [start, end, saved]] of expected.entries()) {
      const config = await cardConfig(page, i);
      assert.deepEqual([Math.round(config.start * 1000), Math.round(config.end * 1000)], [start, end]);
      assert.deepEqual(await shownRange(page, i), [start, end]);
      assert.equal(config.saved, saved);
      assert.equal(await card(page, i).locator(".waveform-note").textContent(), `${saved ? savedNote : suggestedNote} ${config.note}`);
    }
    assert.equal((await cardConfig(page, 1)).note, "Approx. sample 1.20s · source 10.20s. generated breath");
    assert.equal(await card(page, 0).locator("[data-card-time]").textContent(), "00:00.81");

    // A focused handle shows the theme's focus ring.
    const start = startHandle(page, 1);
    const end = endHandle(page, 1);
    await start.focus();
    assert.deepEqual(await start.evaluate((handle) => {
      const style = getComputedStyle(handle);
      return [style.outlineStyle, style.outlineColor];
    }), ["solid", ivory.focus]);

    await press(page, start, "ArrowRight");
    assert.deepEqual(await shownRange(page, 1), [501, 1000]);
    await press(page, start, "Shift+ArrowRight");
    assert.deepEqual(await shownRange(page, 1), [601, 1000]);
    await press(page, start, "ArrowLeft");
    assert.deepEqual(await shownRange(page, 1), [600, 1000]);
    assert.equal(await card(page, 1).locator("[data-card-time]").textContent(), cardTime(9.6));

    // Stops at the sample's start, and a millisecond short of the other handle.
    await press(page, start, "Shift+ArrowLeft", 7);
    assert.deepEqual(await shownRange(page, 1), [0, 1000]);
    await press(page, start, "ArrowLeft");
    assert.deepEqual(await shownRange(page, 1), [0, 1000]);
    await press(page, start, "Shift+ArrowRight", 11);
    assert.deepEqual(await shownRange(page, 1), [999, 1000]);
    await press(page, end, "ArrowLeft");
    assert.deepEqual(await shownRange(page, 1), [999, 1000]);
    // And the end stops at the sample's end.
    await press(page, end, "Shift+ArrowRight", 25);
    assert.deepEqual(await shownRange(page, 1), [999, 3000]);
    await press(page, end, "ArrowRight");
    assert.deepEqual(await shownRange(page, 1), [999, 3000]);
    // The other card kept its range.
    assert.deepEqual(await shownRange(page, 0), [813, 1334]);
    await context.close();
  });

  test("dragging the highlight moves both ends, dragging a handle one; the overview follows; the theme colours them", { timeout: 90000 }, async () => {
    const { url } = await readOnlyChild();
    const context = await browser.newContext({ viewport: { width: 900, height: 900 } });
    const page = await openReviewPage(context, url);
    const overview = page.locator("zuvo-waveform-overview");
    assert.equal(await overview.locator(".overview-range").textContent(), "Breath 1: 0.813–1.334 s");

    const waveform = card(page, 1).locator("zuvo-waveform");
    const track = waveform.locator(".waveform-track");
    await track.scrollIntoViewIfNeeded();
    const width = (await track.boundingBox()).width;
    const msPerPixel = 3000 / width;

    // The highlight moves by the pointer's distance, keeping its length.
    await drag(page, waveform.locator(".waveform-selection"), width / 5);
    const [movedStart, movedEnd] = await shownRange(page, 1);
    assert.equal(movedEnd - movedStart, 500);
    assert.ok(Math.abs(movedStart - 1100) <= 2 * msPerPixel, `the highlight moved to ${movedStart} ms`);
    assert.equal(await card(page, 1).locator("[data-card-time]").textContent(), cardTime(9 + movedStart / 1000));

    // A handle moves one end only.
    await drag(page, endHandle(page, 1), width / 10);
    const [start, end] = await shownRange(page, 1);
    assert.equal(start, movedStart);
    assert.ok(Math.abs(end - (movedEnd + 300)) <= 2 * msPerPixel, `the end handle moved to ${end} ms`);

    // The overview marks the active card's selection in source time.
    const sourceStart = 9 + start / 1000;
    const sourceEnd = 9 + end / 1000;
    assert.equal(await overview.locator(".overview-range").textContent(),
      `Breath 2: ${sourceStart.toFixed(3)}–${sourceEnd.toFixed(3)} s`);
    const overviewTrack = await overview.locator(".overview-track").boundingBox();
    const marker = await overview.locator(".overview-marker").boundingBox();
    assert.ok(Math.abs(marker.x - (overviewTrack.x + (sourceStart / 12) * overviewTrack.width)) < 1.5);
    assert.ok(Math.abs(marker.x + marker.width - (overviewTrack.x + (sourceEnd / 12) * overviewTrack.width)) < 1.5);
    await startHandle(page, 0).focus();
    assert.equal(await overview.locator(".overview-range").textContent(), "Breath 1: 0.813–1.334 s");

    // The theme's selection colour covers the columns between the handles and no others; the
    // bars are drawn in the theme's waveform colour.
    await page.mouse.move(0, 0);
    await page.locator("h1").click();
    const box = await track.boundingBox();
    const pixels = decodePng(await track.screenshot());
    const columnOf = async (handle) => {
      const handleBox = await handle.boundingBox();
      return Math.round(handleBox.x + handleBox.width / 2 - box.x);
    };
    const [left, right] = [await columnOf(startHandle(page, 1)), await columnOf(endHandle(page, 1))];
    // A row above the bars, clear of the track's rounded corners.
    const row = 3;
    const clear = pixels.at(4, row);
    const selected = over(ivory.selection, clear);
    const middle = Math.floor(pixels.height / 2);
    const inside = [];
    const outside = [];
    for (let x = 0; x < pixels.width; x += 1) {
      if (x > left + 12 && x < right - 12) inside.push(x);
      if ((x < left - 12 || x > right + 12) && x >= 4 && x < pixels.width - 4) outside.push(x);
    }
    assert.ok(inside.length > 20 && outside.length > 20);
    for (const x of inside) assert.ok(sameColour(pixels.at(x, row), selected, 3), `column ${x} inside: ${pixels.at(x, row)}`);
    for (const x of outside) assert.ok(sameColour(pixels.at(x, row), clear), `column ${x} outside: ${pixels.at(x, row)}`);
    const drawn = (columns, colour) => columns.filter((x) => sameColour(pixels.at(x, middle), colour, 3)).length;
    assert.ok(drawn(outside, ivory.waveform) > outside.length / 4, "bars in the waveform colour outside");
    assert.ok(drawn(inside, over(ivory.selection, ivory.waveform)) > inside.length / 4, "bars under the selection");
    assert.equal(drawn(inside, ivory.waveform), 0);
    await context.close();
  });

  test("a selection plays alone from its own sample, fetched once; no other address is fetched", { timeout: 90000 }, async () => {
    const { url } = await readOnlyChild();
    const context = await browser.newContext();
    await context.addInitScript(recordPlayback);
    const page = await context.newPage();
    const requests = [];
    page.on("request", (request) => requests.push({ url: request.url(), type: request.resourceType() }));
    await page.goto(url + "/");
    await eventually(() => page.evaluate(() => document.querySelectorAll("zuvo-waveform[data-styled]").length === 2),
      "styled cards");

    // Elements added by the test, outside the form: one sends its sample to "/result", one to
    // another origin; both ranges reach past the sample.
    const strangers = ["/result", url.replace("127.0.0.1", "localhost") + "/audio/1"];
    await page.evaluate((addresses) => {
      for (const [n, audioUrl] of addresses.entries()) {
        const element = document.createElement("zuvo-waveform");
        element.id = `stranger-${n}`;
        element.dataset.config = JSON.stringify({
          audioUrl, duration: 3, end: 5, id: `stranger-${n}`, index: 90 + n, label: `Stranger ${n}`, note: "",
          peaks: [0.2, 0.8, 0.4], saved: false, sourceStart: 0, start: -0.2,
        });
        document.body.append(element);
      }
    }, strangers);
    for (const n of [0, 1]) {
      const stranger = page.locator(`#stranger-${n}`);
      // Clamped to the sample.
      assert.deepEqual(await stranger.evaluate((element) =>
        [...element.querySelectorAll("input[type=hidden]")].map((input) => [input.name, input.value])),
      [[`start_${90 + n}`, "0"], [`end_${90 + n}`, "3000"]]);
      const play = stranger.locator(".waveform-play");
      assert.equal(await play.isDisabled(), true);
      await play.evaluate((button) => { button.disabled = false; });
      await play.click();
    }

    const fetchedSamples = () => requests.filter(({ url: address, type }) => type === "fetch" && address === `${url}/audio/0`);
    const play = card(page, 0).locator(".waveform-play");
    assert.equal(await play.getAttribute("aria-label"), "Play selection of Breath 1");
    await play.click();
    await eventually(() => fetchedSamples().length === 1, "the sample's fetch");
    // Clicked before, so any fetch of theirs would have come first.
    assert.deepEqual(requests.filter(({ url: address }) => address.includes("/result") || !address.startsWith(url)), []);

    const ended = async (count) => eventually(() => page.evaluate((n) => {
      const record = window.playbackRecord.starts;
      return record.length === n && record[n - 1].endedAt !== null && record[n - 1];
    }, count), "the selection to end");
    const first = await ended(1);
    assert.equal(await page.evaluate(() => window.playbackRecord.contexts.map((audio) => audio.state).join()), "running");
    assert.ok(Math.abs(first.offset - 0.813) < 1e-9);
    assert.ok(Math.abs(first.duration - 0.521) < 1e-9);
    // Only a lower bound: a loaded machine may end the sound late, never early.
    const heard = first.endedAt - first.startedAt;
    assert.ok(heard > 480, `played for ${heard} ms`);
    assert.equal(await play.textContent(), "Play selection");

    // Played again from the bytes decoded the first time.
    await play.click();
    await ended(2);
    assert.equal(fetchedSamples().length, 1);
    assert.equal(await page.evaluate(() => window.playbackRecord.contexts.length), 1);
    await context.close();
  });

  test("a user plays, adjusts, ticks and applies; the revision on disk holds the handles' milliseconds", { timeout: 90000 }, async () => {
    const child = await submittingChild;
    const { url, workspace } = child;
    const context = await browser.newContext({ viewport: { width: 900, height: 900 } });
    const page = await openReviewPage(context, url);

    const play = card(page, 1).locator(".waveform-play");
    // Every label the button shows, however briefly: half a second of sound may end between two looks.
    await play.evaluate((button) => {
      window.playLabels = [];
      new MutationObserver(() => window.playLabels.push(button.textContent))
        .observe(button, { childList: true, characterData: true, subtree: true });
    });
    await play.click();
    await eventually(() => page.evaluate(() => window.playLabels.includes("Stop selection")), "playback to start");

    const start = startHandle(page, 1);
    await press(page, start, "ArrowRight", 2);
    await press(page, start, "Shift+ArrowRight");
    const track = card(page, 1).locator(".waveform-track");
    await drag(page, endHandle(page, 1), -(await track.boundingBox()).width / 20);
    const [startMs, endMs] = await shownRange(page, 1);
    assert.equal(startMs, 602);
    assert.ok(endMs < 1000 && endMs > 602, `the end handle is at ${endMs} ms`);
    await page.check("#sound-1");

    await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("button.desk-apply")]);
    assert.equal(await page.locator("h1").textContent(), "Choices saved");
    const revision = JSON.parse(readFileSync(join(workspace, submittedReviewPath(child)), "utf8"));
    assert.deepEqual(revision.removal_intents.map(({ id, remove, selection }) => [id, remove, selection]), [
      ["row-1", true, { start_seconds: 0 + 813 / 1000, end_seconds: 0 + 1334 / 1000, context_duration_seconds: 3 }],
      ["row-2", true, { start_seconds: 9 + startMs / 1000, end_seconds: 9 + endMs / 1000, context_duration_seconds: 3 }],
    ]);
    assert.equal(await page.locator(".submission-row small").nth(1).textContent(),
      `${(9 + startMs / 1000).toFixed(3)}–${(9 + endMs / 1000).toFixed(3)} s`);
    await context.close();
  });
});
