// The installed package: the program started from /usr/bin opens its window
// under Xvfb and draws the sign-in form from its embedded page.
// Run by scripts/check-package after the package is installed.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { artifactsDir, binDir, openWindow, screenshot } from "../window/harness.mjs";

let win;
before(async () => {
  assert.equal(binDir, "/usr/bin", "ZELVORA_BIN_DIR must point at the installed program");
  win = await openWindow();
});
after(async () => {
  await win?.stop();
});

test("the installed program opens its window and draws the sign-in form", async () => {
  const { browser } = win;
  await browser.waitUntil(async () => (await browser.getUrl()).startsWith("zelvora://app/"), { timeout: 30_000 });
  const form = await browser.$('[data-testid="login-form"]');
  await form.waitForDisplayed({ timeout: 30_000 });
  // Wait two animation frames after the form is in the DOM, the second
  // following a paint, so the X server holds the drawn form.
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
  const png = screenshot();
  mkdirSync(artifactsDir, { recursive: true });
  writeFileSync(join(artifactsDir, "installed-sign-in.png"), png);
  // A drawn form compresses far worse than an empty white window.
  assert.ok(png.length > 10_000, `the screenshot looks empty (${png.length} bytes)`);
});
