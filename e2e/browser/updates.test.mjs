// Signed updates through the desktop program's browser mode against the
// development service: the strip offers a version published with the
// service's publish command (signed with this build tree's development key)
// and "Sonra hatırlat" hides it for a day; a program installed from a package
// refuses a tampered package and keeps running its version, then installs the
// genuine one, restarts into it and reports the new version. Screenshots of
// the strip go to build-test/screenshots/updates/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, linkSync, copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, coreCall, createAccount, openBrowser, startDesktop, startService, tempDir } from "./harness.mjs";
import { screenshotFolder, screenshotsAt, setUpKeys, signIn } from "./steps.mjs";

// One account per flow: each sets up its keys in an application data folder of its own.
const OFFERED = { email: "guncelleme@ornek-smmm.com.tr", password: "Giris-parolasi-2026" };
const INSTALLER = { email: "kurulum@ornek-smmm.com.tr", password: "Giris-parolasi-2026" };
const MASTER = "Ana-parola-Zelvora-2026";
const SLOW = { timeout: 600_000 };
const STEP = { timeout: 120_000 };
const DAY_MS = 24 * 60 * 60 * 1000;
const NEXT_CHECK_KEY = "zelvora:updater:next-check-at";
const shots = screenshotFolder("updates");
const nextProgram = join(binDir, "..", "update-next", "zelvora-desktop");
const signingKey = join(binDir, "..", "update-signing", "development.key");
const env = { ...process.env, ASAN_OPTIONS: "detect_leaks=0" };

const versionOf = (program) => execFileSync(program, ["--version"], { env, encoding: "utf8" }).trim();
const CURRENT = versionOf(join(binDir, "zelvora-desktop")).split(" ")[1];
const NEXT = versionOf(nextProgram).split(" ")[1];

let work;
let service;
let db;

before(async () => {
  work = tempDir("updates");
  db = join(work.dir, "service.db");
  createAccount(db, OFFERED);
  createAccount(db, INSTALLER);
  service = await startService(db);
  // The next version, packed and published as a release would be.
  const pkg = join(work.dir, `zelvora-desktop-${NEXT}.tar.zst`);
  execFileSync(join(binDir, "zelvora-update-pack"), ["--version", NEXT, "--out", pkg, nextProgram, join(binDir, "kopia")], { env });
  execFileSync(
    join(binDir, "zelvora-service"),
    ["update", "publish", "--updates-dir", `${db}.updates`, "--key", signingKey, "--target", "linux", "--arch", "x86_64",
     "--version", NEXT, "--package", pkg, "--notes", "Güvenlik düzeltmesi"],
    { env },
  );
}, SLOW);

after(async () => {
  await service?.stop();
  work?.remove();
});

const screenshots = (page, name) => screenshotsAt(page, shots, name);

/** Into the frame: the first time through key setup, later through unlock. */
async function intoFrame(page, user) {
  await signIn(page, user);
  const first = page.getByTestId("setup-master");
  const again = page.getByTestId("unlock-form");
  await first.or(again).waitFor(STEP);
  if (await again.isVisible()) {
    await page.getByTestId("unlock-password").fill(MASTER);
    await page.getByTestId("unlock-submit").click();
  } else {
    await setUpKeys(page, MASTER);
  }
  await page.getByTestId("frame").waitFor(STEP);
}

/** Out of the frame and back: the frame is shown again, so the strip checks again. */
async function reenter(page, user) {
  await page.getByTestId("sign-out").click();
  await intoFrame(page, user);
}

/** A program folder as an installed package leaves it: the program, its engine, package.json. */
function installCurrent(folder) {
  mkdirSync(folder, { recursive: true });
  for (const name of ["zelvora-desktop", "kopia"]) {
    try {
      linkSync(join(binDir, name), join(folder, name));
    } catch {
      copyFileSync(join(binDir, name), join(folder, name));
    }
  }
  writeFileSync(join(folder, "package.json"), JSON.stringify({ name: "zelvora-desktop", version: CURRENT, target: "linux", arch: "x86_64" }));
}

function flipOneByte(file) {
  const bytes = readFileSync(file);
  bytes[bytes.length >> 1] ^= 0x01;
  writeFileSync(file, bytes);
}

describe("signed updates", () => {
  it("the strip offers the published version; Sonra hatırlat hides it for a day", async () => {
    const data = tempDir("updates-data");
    const desktop = await startDesktop({ apiBaseUrl: service.baseUrl, appDataDir: data.dir });
    const { page, problems, close } = await openBrowser();
    try {
      await page.goto(desktop.url);
      await intoFrame(page, OFFERED);
      const strip = page.getByTestId("update-banner");
      await strip.waitFor(STEP);
      assert.equal(
        await strip.locator("p").innerText(),
        `Zelvora güncellendi. Sürüm ${NEXT} hazır — şimdi güncelleyelim mi? (1-2 dk sürer, açık görevler etkilenmez.)`,
      );
      await screenshots(page, "offered");

      const pressed = Date.now();
      await page.getByTestId("update-snooze").click();
      await strip.waitFor({ state: "detached", ...STEP });
      const until = Date.parse(await page.evaluate((k) => localStorage.getItem(k), NEXT_CHECK_KEY));
      assert.ok(Math.abs(until - (pressed + DAY_MS)) < 60_000, `postponed until ${new Date(until).toISOString()}`);

      // Shown again within the day: no strip.
      await reenter(page, OFFERED);
      await page.waitForTimeout(1500);
      assert.equal(await strip.count(), 0);
      // A day later (the postponement written 25 hours ago): offered again.
      await page.evaluate(([k, v]) => localStorage.setItem(k, v), [NEXT_CHECK_KEY, new Date(Date.now() - 60 * 60 * 1000).toISOString()]);
      await reenter(page, OFFERED);
      await strip.waitFor(STEP);
      assert.deepEqual(problems, []);
    } finally {
      await close();
      await desktop.stop();
      data.remove();
    }
  }, SLOW);

  it("an installed program refuses a tampered package, then installs the genuine one and restarts into it", async () => {
    const data = tempDir("updates-installed");
    const folder = join(data.dir, "programs", "zelvora");
    installCurrent(folder);
    const published = join(`${db}.updates`, "linux", "x86_64", NEXT, `zelvora-desktop-${NEXT}.tar.zst`);
    flipOneByte(published);
    const desktop = await startDesktop({ apiBaseUrl: service.baseUrl, appDataDir: join(data.dir, "app"), program: join(folder, "zelvora-desktop") });
    const { page, problems, close } = await openBrowser();
    try {
      await page.goto(desktop.url);
      await intoFrame(page, INSTALLER);
      const strip = page.getByTestId("update-banner");
      await page.getByTestId("update-install").click(STEP);
      await page.locator('[data-testid="update-banner"][data-stage="error"]').waitFor(STEP);
      assert.match(await page.getByTestId("update-error").innerText(), /signature does not verify/);
      await screenshots(page, "refused");
      // The running version stays, and nothing was left beside it.
      assert.equal(versionOf(join(folder, "zelvora-desktop")), `zelvora-desktop ${CURRENT}`);
      assert.deepEqual(readdirSync(join(data.dir, "programs")), ["zelvora"]);
      await page.getByTestId("update-dismiss").click();
      await strip.waitFor({ state: "detached", ...STEP });

      // The genuine package: offered again once the postponement is gone.
      flipOneByte(published);
      await page.evaluate((k) => localStorage.removeItem(k), NEXT_CHECK_KEY);
      await reenter(page, INSTALLER);
      await page.getByTestId("update-install").click(STEP);
      await page.locator('[data-testid="update-banner"][data-stage="ready"]').waitFor(STEP);
      assert.equal(await strip.innerText(), "Hazır. Uygulama birkaç saniye içinde yeniden başlayacak.");

      // The process restarts into the new version: a second address line.
      const deadline = Date.now() + 60_000;
      let urls = [];
      while (Date.now() < deadline && urls.length < 2) {
        urls = [...desktop.log().matchAll(/Zelvora UI: (http:\/\/\S+)/g)].map((m) => m[1]);
        await new Promise((r) => setTimeout(r, 100));
      }
      assert.equal(urls.length, 2, desktop.log());
      assert.equal(versionOf(join(folder, "zelvora-desktop")), `zelvora-desktop ${NEXT}`);
      await page.goto(urls[1]);
      assert.deepEqual(JSON.parse(await coreCall(page, "plugin:app|version")), { ok: true, value: NEXT });
      // Started, the new version let the old one go.
      assert.deepEqual(readdirSync(join(data.dir, "programs")), ["zelvora"]);
      assert.ok(!existsSync(join(data.dir, "programs", ".zelvora.previous")));
      assert.deepEqual(problems, []);
    } finally {
      await close();
      await desktop.stop();
      data.remove();
    }
  }, SLOW);
});
