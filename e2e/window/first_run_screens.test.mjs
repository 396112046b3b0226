// Screenshots of the first run's recovery key screen and of the unlock view
// in the real window under Xvfb, against the development service. Saved under
// the build tree (build-test/screenshots/) for a person to look at.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { createAccount, startService, tempDir } from "../browser/harness.mjs";
import { bridgeCall, openWindow } from "./harness.mjs";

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

async function shot(name) {
  mkdirSync(screenshots, { recursive: true });
  const file = join(screenshots, name);
  writeFileSync(file, Buffer.from(await win.browser.takeScreenshot(), "base64"));
  return file;
}

async function signIn() {
  await (await byId("login-form")).waitForDisplayed(WAIT);
  await (await byId("login-email")).setValue(ACCOUNT.email);
  await (await byId("login-password")).setValue(ACCOUNT.password);
  await (await byId("login-submit")).click();
}

test("the recovery key screen and the unlock view in the window", { timeout: 400_000 }, async (t) => {
  await (await byId("login-form")).waitForDisplayed(WAIT);
  const probe = await bridgeCall(win.browser, "setup_state");
  if (probe.ok === false && probe.error?.code === "UNKNOWN_COMMAND") {
    t.skip("this zelvora-desktop offers no setup and unlock commands");
    return;
  }
  await signIn();
  await (await byId("setup-master")).waitForDisplayed(WAIT);
  await (await byId("setup-master-password")).setValue(MASTER);
  await (await byId("setup-master-confirm")).setValue(MASTER);
  await (await byId("setup-master-submit")).click();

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
  t.diagnostic(`saved ${await shot("recovery-key.png")}`);

  await (await byId("setup-recovery-ack")).click();
  await (await byId("setup-recovery-submit")).click();
  await (await byId("setup-repo-submit")).waitForDisplayed(WAIT);
  await (await byId("setup-repo-submit")).click();
  await (await byId("view-dashboard")).waitForDisplayed(WAIT);

  // Sign out and in again: the account's key record sends it to the unlock view.
  await (await byId("sign-out")).click();
  await signIn();
  await (await byId("unlock-form")).waitForDisplayed(WAIT);
  assert.equal(await (await byId("unlock-title")).getText(), "Master parolanızı girin");
  t.diagnostic(`saved ${await shot("unlock.png")}`);
});
