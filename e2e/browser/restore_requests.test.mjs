// Restore requests through the desktop program's browser mode, against the
// development service and the real engine: a folder is backed up, the mobile
// app's request for that snapshot is filed through the service's own command,
// the navigation badge counts it, the accountant accepts it on the desktop,
// the snapshot is restored into a chosen folder with a visible percentage, the
// files match the originals byte for byte, and the service holds the request
// as completed. A second request is rejected with a reason. The settings view
// shows the account's snapshot usage. Screenshots of the view with a running
// restore and of the settings at 1100×720 and 960×600.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { it } from "node:test";
import { binDir, coreCall, createAccount } from "./harness.mjs";
import { STEP, chooseFolder, firstRun, openDesktop, screenshotFolder, serviceForFile, tree, userFolders } from "./steps.mjs";

const ACCOUNT = { email: "murat.aydin@ornek-smmm.com.tr", password: "Giris-parolasi-2026" };
const SHOTS = process.env.ZELVORA_SCREENSHOTS ?? screenshotFolder("restore-requests");

let db;
// STEP's three minutes cover the badge, which waits for the core's minute-long count cycle.
const files = serviceForFile("restore-requests", (path) => {
  db = path;
  createAccount(db, ACCOUNT);
});

/** Files a restore request as the mobile app does; gives its identifier. */
function fileRequest(snapshotId, extra = []) {
  const out = execFileSync(
    join(binDir, "zelvora-service"),
    ["restore-request", "create", "--db", db, "--email", ACCOUNT.email, "--snapshot-id", snapshotId, ...extra],
    { env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" }, encoding: "utf8" },
  );
  const id = /^restore_request_id:\s*(\S+)/m.exec(out)?.[1];
  assert.ok(id, out);
  return id;
}

async function call(page, command, args = {}) {
  const reply = JSON.parse(await coreCall(page, command, args));
  assert.ok(reply.ok, JSON.stringify(reply));
  return reply.value ?? reply.result ?? reply.data;
}

it("files, counts, accepts, restores byte for byte, completes; rejects with a reason; shows usage", STEP, async (t) => {
  const folders = userFolders(t);
  const { home } = folders;
  const documents = join(home.dir, "Documents");
  const source = join(documents, "Bordro 2025");
  mkdirSync(join(source, "Aralık"), { recursive: true });
  writeFileSync(join(source, "Aralık", "bordro ÇĞİÖŞÜ.xml"), '<bordro net="42.000,00 ₺"/>');
  writeFileSync(join(source, "defter.db"), randomBytes(24 * 1024 * 1024));
  mkdirSync(join(documents, "Talep Geri Yükleme"));
  mkdirSync(SHOTS, { recursive: true });

  const { page, problems } = await openDesktop(t, files.service, folders);

  // First run, then a backup to ask for.
  await firstRun(page, ACCOUNT);
  await page.getByTestId("view-dashboard").waitFor(STEP);
  assert.equal(await page.getByTestId("restore-requests-badge").count(), 0, "no request yet, no badge");

  await page.getByTestId("nav-backup-new").click();
  await page.getByTestId("backup-pick").click();
  await chooseFolder(page, null, ["Documents", "Bordro 2025"]);
  await page.getByTestId("backup-start").click();
  await page.getByTestId("backup-done").waitFor(STEP);
  const snapshots = await call(page, "snapshots_list", {});
  assert.equal(snapshots.data.length, 1);
  const snapshotId = snapshots.data[0].kopia_snapshot_id;

  // The mobile app asks twice; the badge counts both within the core's minute.
  const acceptId = fileRequest(snapshotId, ["--device-id", "ios-7F3A9C21", "--notes", "Aralık bordroları lazım"]);
  const rejectId = fileRequest(snapshotId, ["--notes", "Tüm dönem"]);
  const badge = page.getByTestId("restore-requests-badge");
  await badge.filter({ hasText: "2" }).waitFor({ timeout: 90_000 });
  assert.equal(await badge.getAttribute("aria-label"), "Bekleyen geri yükle isteği: 2");

  await page.getByTestId("nav-restore-requests").click();
  await page.getByTestId("rr-table").waitFor(STEP);
  assert.equal(await page.getByTestId("rr-row").count(), 2);
  assert.equal(await page.getByTestId("rr-kpi-pending-value").textContent(), "2");
  assert.equal(await page.getByTestId("rr-kpi-last24h-value").textContent(), "2");
  const acceptRow = page.locator(`[data-request-id="${acceptId}"]`);
  assert.match(await acceptRow.textContent(), new RegExp(`${snapshotId.slice(0, 8)}…`));
  assert.match(await acceptRow.textContent(), /ios-7F3A…/);

  // Accepted with an empty note; the restore asks for its folder and runs with a percentage.
  await acceptRow.click();
  await page.getByTestId("rr-detail").waitFor(STEP);
  assert.equal(await page.getByTestId("rr-detail-snapshot").textContent(), snapshotId);
  await page.getByTestId("rr-accept").click();
  await page.getByTestId("rr-answer-confirm").click();
  await page.evaluate(() => {
    window.__sawPercent = false;
    const check = () => {
      const text = document.querySelector('[data-testid="rr-banner-text"]')?.textContent ?? "";
      if (/\d+\.\d%/.test(text)) window.__sawPercent = true;
    };
    new MutationObserver(check).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await chooseFolder(page, null, ["Documents", "Talep Geri Yükleme"]);
  const banner = page.getByTestId("rr-banner");
  await page.getByTestId("rr-detail-close").click();
  await banner.filter({ hasText: "%" }).or(page.locator('[data-testid="rr-banner"][data-phase="completed"]')).waitFor(STEP);
  await page.screenshot({ path: join(SHOTS, "restore-requests-running.png") });
  await page.locator('[data-testid="rr-banner"][data-phase="completed"]').waitFor(STEP);
  assert.ok(await page.evaluate(() => window.__sawPercent), "the restore's percentage was never drawn");
  assert.match(await banner.textContent(), /Geri yükleme tamamlandı: .+ → .+Talep Geri Yükleme/);
  assert.deepEqual(tree(join(documents, "Talep Geri Yükleme")), tree(source));

  // The service holds it completed, and the table follows.
  const isCompleted = async () => (await call(page, "restore_requests_list", { status: "completed" })).items.some((r) => r.id === acceptId);
  for (let i = 0; i < 100 && !(await isCompleted()); i++) await page.waitForTimeout(100);
  assert.ok(await isCompleted(), "the service does not hold the request completed");
  await acceptRow.getByTestId("rr-status").filter({ hasText: "Tamamlandı" }).waitFor(STEP);
  await page.screenshot({ path: join(SHOTS, "restore-requests-completed.png") });

  // Rejected: four letters are not a reason, a sentence is; the note is sent trimmed.
  await page.locator(`[data-request-id="${rejectId}"]`).click();
  await page.getByTestId("rr-reject").click();
  await page.getByTestId("rr-answer-notes").fill("  abcd  ");
  assert.ok(await page.getByTestId("rr-answer-confirm").isDisabled());
  await page.getByTestId("rr-answer-required").waitFor(STEP);
  await page.getByTestId("rr-answer-notes").fill("  Dönem kapanmadı, Ocak'ta tekrar isteyin.  ");
  await page.getByTestId("rr-answer-confirm").click();
  await page.getByTestId("rr-answer").waitFor({ state: "detached" });
  await page.getByTestId("rr-detail").getByTestId("rr-status").filter({ hasText: "Reddedildi" }).waitFor(STEP);
  assert.ok(await page.getByTestId("rr-accept").isDisabled());
  const rejected = (await call(page, "restore_requests_list", { status: "rejected" })).items.find((r) => r.id === rejectId);
  assert.equal(rejected?.notes, "Dönem kapanmadı, Ocak'ta tekrar isteyin.");
  await page.getByTestId("rr-detail-close").click();
  await page.setViewportSize({ width: 960, height: 600 });
  await page.screenshot({ path: join(SHOTS, "restore-requests-960.png") });

  // Settings: the usage total of the account's snapshots, the master password's date.
  await page.setViewportSize({ width: 1100, height: 720 });
  await page.getByTestId("nav-settings").click();
  const usage = page.getByTestId("settings-usage-value");
  await usage.filter({ hasText: /B$/ }).waitFor(STEP);
  const overview = await call(page, "settings_overview");
  const total = snapshots.data.reduce((sum, s) => sum + Number(s.size_compressed), 0);
  assert.equal(overview.usage.totalBytes, String(total));
  assert.equal(await page.getByTestId("settings-usage-count").textContent(), "(1 snapshot)");
  assert.notEqual(await page.getByTestId("settings-master-changed").textContent(), "—");
  assert.equal(await page.getByTestId("settings-support-email").getAttribute("href"), `mailto:${overview.support.email}`);
  await page.screenshot({ path: join(SHOTS, "settings-1100.png") });
  await page.setViewportSize({ width: 960, height: 600 });
  await page.screenshot({ path: join(SHOTS, "settings-960.png") });
  assert.deepEqual(problems, []);
});
