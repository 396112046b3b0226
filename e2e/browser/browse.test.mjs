// Looking into a backup and giving back one file or one folder, through the
// desktop program's browser mode against the development service and the real
// engine: a client's folder is backed up, the snapshot opened from the list,
// an e-invoice found by name and previewed as text, restored alone into a new
// folder byte for byte, and one sub-folder restored on its own. A second
// backup after a change is compared with the first. Screenshots at 1100×720
// and 960×600 for a person to look at.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { it } from "node:test";
import { createAccount } from "./harness.mjs";
import { STEP, chooseFolder, firstRun, openDesktop, screenshotFolder, serviceForFile, tree, userFolders } from "./steps.mjs";

const ACCOUNT = { email: "burak.aydin@ornek-smmm.com.tr", password: "Giris-parolasi-2026" };
const WHOLE = { timeout: 900_000 };
const SHOTS = process.env.ZELVORA_SCREENSHOTS ?? screenshotFolder("browse");
const INVOICE = "FTR2025000000042.xml";
const INVOICE_XML =
  '<?xml version="1.0" encoding="UTF-8"?>\n<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2">\n' +
  "  <cbc:ID>FTR2025000000042</cbc:ID>\n  <cac:AccountingCustomerParty>Çağrı Öztürk Gıda Şti.</cac:AccountingCustomerParty>\n" +
  '  <script>alert("x")</script><b>kalın değil</b>\n  <cbc:PayableAmount currencyID="TRY">12.500,00</cbc:PayableAmount>\n</Invoice>\n';

const files = serviceForFile("browse", (db) => createAccount(db, ACCOUNT));

async function backUp(page, names) {
  await page.getByTestId("nav-backup-new").click();
  await chooseFolder(page, "backup-pick", names);
  await page.getByTestId("backup-year").fill("2025");
  await page.getByTestId("backup-start").click();
  await page.getByTestId("backup-done").waitFor(STEP);
}

/** Restores the browser's selection into the folder `names` leads to and waits for the verified result. */
async function restoreSelection(page, names) {
  await page.getByTestId("browse-restore-open").click();
  await chooseFolder(page, "browse-restore-pick", names);
  await page.getByTestId("browse-restore-start").click();
  const done = page.getByTestId("browse-restore-done");
  await done.waitFor(STEP);
  return done.textContent();
}

it("finds an e-invoice in a backup, previews it, restores it alone and restores one sub-folder", WHOLE, async (t) => {
  const folders = userFolders(t);
  const { home } = folders;
  const documents = join(home.dir, "Documents");
  const source = join(documents, "Mükellef Çağrı Gıda");
  const march = join(source, "E-Fatura", "2025", "Mart");
  mkdirSync(march, { recursive: true });
  writeFileSync(join(march, INVOICE), INVOICE_XML);
  for (let i = 300; i < 440; i++) writeFileSync(join(march, `FTR2025${String(i).padStart(9, "0")}.xml`), `<Invoice no="${i}"/>\n`);
  mkdirSync(join(source, "E-Defter", "2025-03"), { recursive: true });
  writeFileSync(join(source, "E-Defter", "2025-03", "yevmiye defteri.zip"), Buffer.alloc(200_000, 7));
  writeFileSync(join(source, "E-Defter", "2025-03", "kebir ÇĞİÖŞÜ.xml"), "<kebir/>\n");
  mkdirSync(join(source, "E-Defter", "boş ay"));
  symlinkSync("2025-03/kebir ÇĞİÖŞÜ.xml", join(source, "E-Defter", "son kebir"));
  writeFileSync(join(source, "Beyanname listesi.txt"), "KDV Mart\n");
  mkdirSync(join(documents, "Tek Fatura"));
  mkdirSync(join(documents, "Defter Geri"));
  mkdirSync(SHOTS, { recursive: true });

  const { page, problems } = await openDesktop(t, files.service, folders);

  // First run to the dashboard, then a backup of the client's folder.
  await firstRun(page, ACCOUNT);
  await page.getByTestId("view-dashboard").waitFor(STEP);
  await backUp(page, ["Documents", "Mükellef Çağrı Gıda"]);

  // Open the snapshot from the list: folders first, Turkish names as they are.
  await page.getByTestId("nav-snapshots").click();
  await page.getByTestId("snapshots-browse").first().click(STEP);
  await page.getByTestId("browse-table").waitFor(STEP);
  const rootRows = page.getByTestId("browse-row");
  assert.equal(await rootRows.count(), 3);
  assert.deepEqual(await rootRows.evaluateAll((rows) => rows.map((r) => r.getAttribute("data-type"))), ["dir", "dir", "file"]);
  assert.match(await rootRows.nth(0).textContent(), /E-Defter/);
  assert.match(await rootRows.nth(2).textContent(), /Beyanname listesi\.txt/);
  await page.screenshot({ path: join(SHOTS, "browse-root.png") });

  // A folder of 141 invoices: paged by the core, sortable by size.
  await page.getByTestId("browse-open").filter({ hasText: "E-Fatura" }).click();
  await page.getByTestId("browse-open").filter({ hasText: "2025" }).click();
  await page.getByTestId("browse-open").filter({ hasText: "Mart" }).click();
  await page.getByTestId("browse-page-info").filter({ hasText: "1–100 / 141" }).waitFor(STEP);
  await page.getByTestId("browse-page-next").click();
  await page.getByTestId("browse-page-info").filter({ hasText: "101–141 / 141" }).waitFor(STEP);
  await page.getByTestId("browse-sort-size").click();
  await page.getByTestId("browse-sort-size").click();
  await rootRows.first().filter({ hasText: INVOICE }).waitFor(STEP); // the largest first
  await page.getByTestId("browse-page-info").filter({ hasText: "1–100 / 141" }).waitFor(STEP);
  assert.equal(await page.getByTestId("browse-crumb").count(), 4);
  await page.screenshot({ path: join(SHOTS, "browse-folder.png") });

  // Search from the top by a part of the name, preview the e-invoice as text.
  await page.getByTestId("browse-crumb").first().click();
  await page.getByTestId("browse-search").fill("000000042");
  await page.getByTestId("browse-search-submit").click();
  await page.getByTestId("browse-results").filter({ hasText: "1 sonuç" }).waitFor(STEP);
  assert.equal(await rootRows.count(), 1);
  assert.match(await rootRows.first().textContent(), /E-Fatura\/2025\/Mart/);
  await page.getByTestId("browse-preview").click();
  const text = page.getByTestId("browse-preview-text");
  await text.waitFor(STEP);
  assert.equal(await text.textContent(), INVOICE_XML);
  assert.equal(await page.getByTestId("browse-preview-dialog").locator("b, script").count(), 0, "the preview drew markup");
  await page.screenshot({ path: join(SHOTS, "browse-preview.png") });
  await page.getByTestId("browse-preview-close").click();

  // Restore the invoice alone into a new folder: byte for byte, verified.
  await page.getByTestId("browse-select").first().check();
  await page.getByTestId("browse-selected").filter({ hasText: "1 öge seçildi" }).waitFor(STEP);
  const single = await restoreSelection(page, ["Documents", "Tek Fatura"]);
  assert.match(single, /1 dosya geri yüklendi; 1 dosya yedekle karşılaştırılarak doğrulandı/);
  assert.deepEqual(tree(join(documents, "Tek Fatura")), { [INVOICE]: Buffer.from(INVOICE_XML).toString("base64") });
  await page.screenshot({ path: join(SHOTS, "browse-restored.png") });
  await page.getByTestId("browse-restore-close").click();
  await page.getByTestId("browse-selection-clear").click();

  // One sub-folder on its own, with its empty folder and its link.
  await page.getByTestId("browse-search-clear").click();
  await page.getByTestId("browse-row").filter({ hasText: "E-Defter" }).getByTestId("browse-select").check();
  const folder = await restoreSelection(page, ["Documents", "Defter Geri"]);
  assert.match(folder, /2 dosya geri yüklendi; 2 dosya yedekle karşılaştırılarak doğrulandı/);
  const expected = Object.fromEntries(
    Object.entries(tree(join(source, "E-Defter"))).map(([path, print]) => [join("E-Defter", path), print]),
  );
  assert.deepEqual(tree(join(documents, "Defter Geri")), { "E-Defter": "dir", ...expected });
  await page.getByTestId("browse-restore-close").click();

  // A second backup after a change, compared with the first.
  writeFileSync(join(source, "Beyanname listesi.txt"), "KDV Mart\nMuhtasar Mart\n");
  writeFileSync(join(march, "FTR2025000000200.xml"), "<Invoice no=\"200\"/>\n");
  await page.getByTestId("browse-back").click();
  await backUp(page, ["Documents", "Mükellef Çağrı Gıda"]);
  await page.getByTestId("nav-snapshots").click();
  await page.getByTestId("snapshots-browse").first().click(STEP);
  await page.getByTestId("browse-compare-open").click();
  await page.getByTestId("browse-compare-select").selectOption({ index: 1 });
  const summary = page.getByTestId("browse-compare-summary");
  await summary.waitFor(STEP);
  assert.match(await summary.textContent(), /1 eklendi, 0 silindi, 1 değişti/);
  const changes = await page.getByTestId("browse-compare-row").evaluateAll((rows) => rows.map((r) => `${r.getAttribute("data-change")} ${r.children[1].textContent}`));
  assert.deepEqual(changes, ["changed Beyanname listesi.txt", "added E-Fatura/2025/Mart/FTR2025000000200.xml"]);
  await page.screenshot({ path: join(SHOTS, "browse-compare.png") });

  // The small window: the same views must still read.
  await page.setViewportSize({ width: 960, height: 600 });
  await page.screenshot({ path: join(SHOTS, "browse-compare-960.png") });
  await page.getByTestId("browse-compare-close").click();
  await page.getByTestId("browse-search").fill("*.xml");
  await page.getByTestId("browse-search-submit").click();
  await page.getByTestId("browse-results").waitFor(STEP);
  await page.screenshot({ path: join(SHOTS, "browse-search-960.png") });
  assert.deepEqual(problems, []);
});
