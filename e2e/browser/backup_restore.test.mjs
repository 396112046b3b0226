// A manual backup and a restore through the desktop program's browser mode,
// against the development service and the real engine: a folder in the
// user's documents is chosen with the page-drawn folder chooser, backed up,
// listed with its size, restored into a new folder with a visible percentage,
// and the restored files match the originals byte for byte, as the view
// reports them verified. Screenshots of the running backup, the running
// restore and the list are taken at 1100×720 for a person to look at.
import assert from "node:assert/strict";
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { it } from "node:test";
import { createAccount } from "./harness.mjs";
import { STEP, chooseFolder, firstRun, openDesktop, screenshotFolder, serviceForFile, tree, userFolders } from "./steps.mjs";

const ACCOUNT = { email: "elif.yildiz@ornek-smmm.com.tr", password: "Giris-parolasi-2026" };
const SHOTS = process.env.ZELVORA_SCREENSHOTS ?? screenshotFolder("backup-restore");

const files = serviceForFile("backup-restore", (db) => createAccount(db, ACCOUNT));

/**
 * Starts recording whether the progress label with `testId` ever shows a
 * percentage. A fast run can finish before a poll sees the running state, so
 * the page itself notes every text the label is drawn with.
 */
async function watchPercent(page, testId) {
  await page.evaluate((id) => {
    window.__sawPercent = window.__sawPercent ?? {};
    window.__sawPercent[id] = false;
    const check = () => {
      const label = document.querySelector(`[data-testid="${id}"]`);
      if (label && /%/.test(label.textContent ?? "")) window.__sawPercent[id] = true;
    };
    new MutationObserver(check).observe(document.body, { subtree: true, childList: true, characterData: true });
  }, testId);
}

const sawPercent = (page, testId) => page.evaluate((id) => window.__sawPercent?.[id] === true, testId);

it("backs up a folder, lists it, restores it byte for byte and reports it verified", STEP, async (t) => {
  const folders = userFolders(t);
  const { home } = folders;
  const documents = join(home.dir, "Documents");
  const source = join(documents, "Mükellef Arşivi");
  mkdirSync(join(source, "2025 Aralık"), { recursive: true });
  writeFileSync(join(source, "boş.txt"), "");
  writeFileSync(join(source, "2025 Aralık", "KDV beyannamesi ÇĞİÖŞÜ.xml"), '<beyan tutar="12.500,00 ₺"/>');
  writeFileSync(join(source, "2025 Aralık", "LG_001_25.mdf"), randomBytes(48 * 1024 * 1024));
  symlinkSync("2025 Aralık/KDV beyannamesi ÇĞİÖŞÜ.xml", join(source, "son beyan"));
  mkdirSync(join(documents, "Geri Yüklenen"));
  mkdirSync(SHOTS, { recursive: true });

  const { page } = await openDesktop(t, files.service, folders);

  // First run to the dashboard.
  await firstRun(page, ACCOUNT);
  await page.getByTestId("view-dashboard").waitFor(STEP);

  // The backup.
  await page.getByTestId("nav-backup-new").click();
  await chooseFolder(page, "backup-pick", ["Documents", "Mükellef Arşivi"]);
  assert.equal(await page.getByTestId("backup-folder").inputValue(), source);
  await page.getByTestId("backup-year").fill("2025");
  await watchPercent(page, "backup-progress-bar-label");
  await page.getByTestId("backup-start").click();
  const done = page.getByTestId("backup-done");
  await page.getByTestId("backup-progress-bar-label").filter({ hasText: "%" }).or(done).waitFor(STEP);
  await page.screenshot({ path: join(SHOTS, "backup-running.png") });
  await done.waitFor(STEP);
  assert.ok(await sawPercent(page, "backup-progress-bar-label"), "the backup's percentage was never drawn");
  assert.match(await done.textContent(), /3 dosya/);

  // The list shows it with its size.
  await page.getByTestId("nav-snapshots").click();
  const row = page.getByTestId("snapshots-row");
  await row.first().waitFor(STEP);
  assert.equal(await row.count(), 1);
  assert.match(await row.first().textContent(), /Mükellef Arşivi/);
  assert.match(await page.getByTestId("snapshots-size").first().textContent(), /^\d+(\.\d+)? (B|KB|MB|GB)$/);
  await page.screenshot({ path: join(SHOTS, "snapshots-list.png") });

  // The restore into a new folder, with a visible percentage.
  await page.getByTestId("nav-restore").click();
  const choice = page.getByTestId("restore-snapshot");
  await choice.waitFor(STEP);
  await choice.selectOption({ index: 1 });
  await chooseFolder(page, "restore-pick", ["Documents", "Geri Yüklenen"]);
  await watchPercent(page, "restore-progress-bar-label");
  await page.getByTestId("restore-start").click();
  const restored = page.getByTestId("restore-done");
  await page.getByTestId("restore-progress-bar-label").filter({ hasText: "%" }).or(restored).waitFor(STEP);
  await page.screenshot({ path: join(SHOTS, "restore-running.png") });
  await restored.waitFor(STEP);
  assert.ok(await sawPercent(page, "restore-progress-bar-label"), "the restore's percentage was never drawn");
  assert.match(await restored.textContent(), /3 dosya geri yüklendi; 3 dosya yedekle karşılaştırılarak doğrulandı/);
  assert.deepEqual(tree(join(documents, "Geri Yüklenen")), tree(source));
});
