// The offsite copy through the desktop program's browser mode, the
// development service, the real engine and a real S3-compatible server on
// loopback (scripts/s3-server.mjs): the accountant adds a target in the
// settings (a bad bucket name is refused by its field first), copies now and
// sees the copy's line in the settings and on the dashboard; a wrong secret
// key turns the dashboard's line into a warning strip. The secret key never
// comes back over the bridge. Screenshots go to
// build-test/screenshots/offsite/ at the two window sizes.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { coreCall, createAccount } from "./harness.mjs";
import { STEP, chooseFolder, firstRun, openDesktop, screenshotFolder, screenshotsAt, serviceForFile, userFolders } from "./steps.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const ACCOUNT = { email: "offsite.musavir@ornek-smmm.com.tr", password: "Giris-parolasi-2026" };
const KEY_ID = "ofis-anahtar";
const SECRET = "Gizli-Ofis-Anahtari-2026";
const BUCKET = "muhasebe-yedek";
const SLOW = { timeout: 420_000 };
const shots = screenshotFolder("offsite");
const s3Package = join(repo, "web/node_modules/@20minutes/s3rver");

/** The loopback S3 server with one key pair and one bucket; resolves with its port. */
function startS3(dir) {
  const child = spawn("node", ["--openssl-legacy-provider", join(repo, "scripts/s3-server.mjs"), `--dir=${dir}`, `--bucket=${BUCKET}`], {
    env: { ...process.env, ZELVORA_S3_ACCESS_KEY: KEY_ID, ZELVORA_S3_SECRET_KEY: SECRET },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  return new Promise((res, rej) => {
    const timer = setTimeout(() => rej(new Error(`s3 server did not start: ${out}`)), 30_000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /"port":\s*(\d+)/.exec(out);
      if (m) (clearTimeout(timer), res({ port: Number(m[1]), stop: () => child.kill("SIGTERM") }));
    });
    child.stderr.on("data", (d) => (out += d));
    child.once("exit", (code) => (clearTimeout(timer), rej(new Error(`s3 server exited with ${code}: ${out}`))));
  });
}

describe("offsite copy in the settings and on the dashboard", { concurrency: 1 }, () => {
  const files = serviceForFile("offsite", (db) => createAccount(db, ACCOUNT), SLOW);
  let s3;
  before(async () => {
    // The loopback S3 server comes from the page's npm packages (scripts/install-deps).
    assert.ok(existsSync(s3Package), `${s3Package} is missing: run ./scripts/install-deps`);
    s3 = await startS3(join(files.work.dir, "s3"));
  }, SLOW);
  after(() => s3?.stop());

  it("adds a target, copies now, and warns on the dashboard when the key is wrong", SLOW, async (t) => {
    const folders = userFolders(t);
    const source = join(folders.home.dir, "Documents", "Beyannameler");
    mkdirSync(source, { recursive: true });
    writeFileSync(join(source, "KDV 2026-11.xml"), '<beyan donem="2026-11"/>');
    const { page, problems } = await openDesktop(t, files.service, folders);
    await firstRun(page, ACCOUNT);

    await page.getByTestId("nav-settings").click();
    await page.getByTestId("settings-offsite-none").waitFor(STEP);
    const field = (name) => page.getByTestId(`settings-offsite-${name}`);
    await field("endpoint").fill(`127.0.0.1:${s3.port}`);
    await field("bucket").fill("Muhasebe Yedek");
    await field("accessKeyId").fill(KEY_ID);
    await field("secretAccessKey").fill(SECRET);
    await field("tls").uncheck();
    await field("save").click();
    await page.getByText("Kova adı 3–63 küçük harf, rakam, nokta veya tireden oluşmalı.").waitFor(STEP);
    assert.equal(await field("bucket").getAttribute("aria-invalid"), "true");

    await field("bucket").fill(BUCKET);
    await field("prefix").fill("ofis");
    await field("save").click();
    await field("saved").waitFor(STEP);
    assert.equal(await field("line").textContent(), "Offsite kopya henüz alınmadı");
    assert.equal(await field("secretAccessKey").inputValue(), "", "the secret field is empty after saving");
    assert.equal(await field("prefix").inputValue(), "ofis/");

    await field("sync").click();
    await page.getByText(/Offsite kopya güncel/).waitFor(STEP);
    assert.match(await field("last-success").textContent(), /Son başarılı kopya: .+ · .+B/);
    const status = await coreCall(page, "offsite_status");
    assert.ok(!status.includes(SECRET), "the secret key never comes back over the bridge");
    assert.match(status, /"secretSet":true/);
    await screenshotsAt(page, shots, "settings-synced");

    await page.getByTestId("nav-dashboard").click();
    await page.getByTestId("dashboard-offsite").waitFor(STEP);
    assert.match(await page.getByTestId("dashboard-offsite").textContent(), /Offsite kopya güncel/);

    // A manual backup is copied too, without asking.
    await page.getByTestId("nav-backup-new").click();
    await chooseFolder(page, "backup-pick", ["Documents", "Beyannameler"]);
    await page.getByTestId("backup-year").fill("2026");
    await page.getByTestId("backup-start").click();
    await page.getByTestId("backup-done").waitFor(STEP);
    const lastCopy = async () => JSON.parse(await coreCall(page, "offsite_status")).value.last;
    const until = Date.now() + STEP.timeout;
    while ((await lastCopy())?.trigger !== "manual" && Date.now() < until) await page.waitForTimeout(200);
    assert.deepEqual([(await lastCopy())?.trigger, (await lastCopy())?.ok], ["manual", true]);

    // The key is changed at the storage: the next copy fails, the dashboard warns.
    await page.getByTestId("nav-settings").click();
    await field("secretAccessKey").fill("Eski-Anahtar-Gecersiz");
    await field("save").click();
    await field("saved").waitFor(STEP);
    await field("sync").click();
    await field("failure").waitFor(STEP);
    assert.equal(await field("failure").textContent(), "Depolama servisi erişim anahtarlarını kabul etmedi.");
    await screenshotsAt(page, shots, "settings-failed");
    await page.getByTestId("nav-dashboard").click();
    const strip = page.locator('[data-testid="dashboard-offsite"][role="alert"]');
    await strip.waitFor(STEP);
    assert.match(await strip.textContent(), /Offsite kopya başarısız/);
    await screenshotsAt(page, shots, "dashboard-failed");
    await page.getByTestId("dashboard-offsite-settings").click();
    await page.getByTestId("settings-offsite").waitFor(STEP);
    assert.deepEqual(problems, []);
  });
});
