// Screenshots of the first run's recovery key and repository screens, the
// dashboard and the unlock view in the real window under Xvfb, against the
// development service, at the window's start size (1100x720) and at its
// minimum (960x600). Saved under the build tree (build-test/screenshots/) for
// a person to look at.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { createAccount, startService, tempDir } from "../browser/harness.mjs";
import { openWindow, screenshot } from "./harness.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const screenshots = process.env.ZELVORA_SCREENSHOTS_DIR ?? join(repo, "build-test", "screenshots");
const ACCOUNT = { email: "elif.sahin@ornek-smmm.com.tr", password: "Pencere-parolasi-2026" };
const MASTER = "Pencere-ana-parola-2026";
const WAIT = { timeout: 120_000 };

let work;
let service;
let win;

before(async () => {
  work = tempDir("window-first-run");
  const db = join(work.dir, "service.db");
  createAccount(db, ACCOUNT);
  service = await startService(db);
  win = await openWindow({ env: { ZELVORA_API_BASE_URL: service.baseUrl } });
});

after(async () => {
  await win?.stop();
  await service?.stop();
  work?.remove();
});

const byId = (id) => win.browser.$(`[data-testid="${id}"]`);

// The window's WebDriver has no typing: set the value as the page's input
// event expects it, and press through the element itself.
async function fill(id, value) {
  await (await byId(id)).waitForDisplayed(WAIT);
  await win.browser.execute(
    (sel, v) => {
      const el = document.querySelector(sel);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, v);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    },
    `[data-testid="${id}"]`,
    value,
  );
}

async function press(id) {
  await (await byId(id)).waitForDisplayed(WAIT);
  await win.browser.execute((sel) => document.querySelector(sel).click(), `[data-testid="${id}"]`);
}

/**
 * Saves a screenshot once the page has drawn what its DOM holds: two
 * animation frames after the last change, the second of which follows a
 * painted frame (the window's snapshot shows the last painted frame).
 */
async function shot(name) {
  await win.browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
  mkdirSync(screenshots, { recursive: true });
  const file = join(screenshots, name);
  writeFileSync(file, screenshot());
  return file;
}

/** Resizes the window and waits until the page has the new size. */
async function resize(width, height) {
  const before = await win.browser.execute(() => [window.innerWidth, window.innerHeight]);
  await win.browser.setWindowSize(width, height);
  await win.browser.waitUntil(
    async () => {
      const now = await win.browser.execute(() => [window.innerWidth, window.innerHeight]);
      return now[0] !== before[0] || now[1] !== before[1];
    },
    { timeout: 10_000, timeoutMsg: `the window kept ${before.join("x")} after asking for ${width}x${height}` },
  );
}

/** Screenshots of the screen at the window's start size and at its minimum. */
async function shots(t, name) {
  t.diagnostic(`saved ${await shot(`${name}.png`)}`);
  await resize(960, 600);
  t.diagnostic(`saved ${await shot(`${name}-960x600.png`)}`);
  await resize(1100, 720);
}

async function signIn() {
  await (await byId("login-form")).waitForDisplayed(WAIT);
  await fill("login-email", ACCOUNT.email);
  await fill("login-password", ACCOUNT.password);
  await press("login-submit");
}

test("the recovery key screen and the unlock view in the window", { timeout: 400_000 }, async (t) => {
  await signIn();
  await fill("setup-master-password", MASTER);
  await fill("setup-master-confirm", MASTER);
  await press("setup-master-submit");

  const box = await byId("setup-recovery-key");
  await box.waitForDisplayed(WAIT);
  const key = (await box.getText()).trim();
  assert.match(key, /^[A-Z2-7]{4}(-[A-Z2-7]{4}){12}$/, "13 groups of four");
  // The key box wraps inside the card: nothing sticks out sideways.
  const fits = await win.browser.execute(() => {
    const el = document.querySelector('[data-testid="setup-recovery-key"]');
    return el.scrollWidth <= el.clientWidth;
  });
  assert.equal(fits, true);
  await shots(t, "recovery-key");

  await press("setup-recovery-ack");
  await press("setup-recovery-submit");
  await (await byId("setup-repo")).waitForDisplayed(WAIT);
  await shots(t, "repository");
  await press("setup-repo-submit");
  await (await byId("view-dashboard")).waitForDisplayed(WAIT);
  await shots(t, "dashboard");

  // Sign out and in again: the account's key record sends it to the unlock view.
  await press("sign-out");
  await signIn();
  await (await byId("unlock-form")).waitForDisplayed(WAIT);
  assert.equal(await (await byId("unlock-title")).getText(), "Master parolanızı girin");
  await shots(t, "unlock");
});
