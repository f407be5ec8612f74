// Shared by the browser tests: Debian's Chromium, launched headless, and polling with a deadline.
import { chromium } from "playwright-core";

export async function launchChromium() {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--no-first-run", "--disable-sync"],
  });
  // Debian's Chromium moves with security updates: the log names the one that ran.
  console.log(`Chromium ${browser.version()}`);
  return browser;
}

// Polls `probe` until it gives a truthy value; no fixed sleeps.
export async function eventually(probe, what, deadlineMs = 20000) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
