// Backup jobs through the desktop program's browser mode against the
// development service's demo account: a Logo job made with the wizard shows
// in the list at once; filters and saved views; a seeded job's detail with a
// year of activity; pause, resume, run now and delete. Screenshots of the
// wizard, the list and the detail at the two window sizes go to
// build-test/screenshots/jobs/.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { openBrowser, seedDemo, startDesktop, tempDir } from "./harness.mjs";
import { SIZES, firstRun, screenshotFolder, screenshotsAt, serviceForFile } from "./steps.mjs";

const DEMO = { email: "demo.jobs@ornek-smmm.com.tr", password: "Demo-parola-2026" };
const SLOW = { timeout: 420_000 };
const STEP = { timeout: 120_000 };
const shots = screenshotFolder("jobs");

const files = serviceForFile("jobs", (db) => seedDemo(db, DEMO), SLOW);

function row(page, name) {
  return page.getByTestId("jobs-row").filter({ hasText: name });
}

describe("backup jobs", { concurrency: 1 }, () => {
  it("creates a Logo job with the wizard, filters, saves a view, shows a year of activity, pauses, resumes and deletes", SLOW, async (t) => {
    const appData = tempDir("appdata");
    const desktop = await startDesktop({ apiBaseUrl: files.service.baseUrl, appDataDir: appData.dir });
    const browser = await openBrowser();
    t.after(async () => {
      await browser.close();
      await desktop.stop();
      appData.remove();
    });
    const { page } = browser;
    await page.setViewportSize(SIZES[0]);
    await page.goto(desktop.url);
    await firstRun(page, DEMO);

    // The list of the demo account.
    await page.getByTestId("nav-jobs").click();
    await row(page, "Belgeler klasörü").waitFor(STEP);
    assert.equal(await page.getByTestId("jobs-row").count(), 6);
    assert.match(await page.getByTestId("jobs-kpi-success-hint").textContent(), /^\d+% Son 7 gün başarılı$/);
    await screenshotsAt(page, shots, "list");

    // The wizard: a card names the job; an emptied name is refused by the core's check.
    await page.getByTestId("jobs-new").click();
    await page.getByTestId("jobs-wizard").waitFor(STEP);
    await page.getByTestId("jobs-wizard-hints-toggle").click();
    await screenshotsAt(page, shots, "wizard-type");
    assert.equal(await page.getByTestId("jobs-wizard-type-vm").isDisabled(), true, "a card marked soon cannot be chosen");
    await page.getByTestId("jobs-wizard-next").click();
    assert.equal(await page.getByTestId("jobs-wizard-name").count(), 0, "no step 2 without a type");
    await page.getByTestId("jobs-wizard-type-logo").click();
    await page.locator('[data-testid="jobs-wizard-type-logo"][aria-pressed="true"]').waitFor(STEP);
    await page.getByTestId("jobs-wizard-next").click();
    assert.equal(await page.getByTestId("jobs-wizard-name").inputValue(), "Logo Yedek");
    assert.equal(await page.getByTestId("jobs-wizard-install").inputValue(), "C:\\Logo\\Tiger3");
    await page.getByTestId("jobs-wizard-database").fill("LOGO_PROD");
    await page.getByTestId("jobs-wizard-add").click();
    await page.getByTestId("jobs-wizard-sources").getByText("C:\\Logo\\Tiger3").waitFor(STEP);
    await page.getByTestId("jobs-wizard-name").fill("");
    await page.getByTestId("jobs-wizard-next").click();
    assert.equal(await page.getByTestId("jobs-wizard-cron").inputValue(), "0 0 22 * * *");
    await page.getByTestId("jobs-wizard-next").click();
    await page.getByTestId("jobs-wizard-summary").waitFor(STEP);
    await page.getByTestId("jobs-wizard-next").click();
    await page.getByTestId("jobs-wizard-error").getByText("Görev adı zorunlu").waitFor(STEP);
    await page.getByTestId("jobs-wizard-back").click();
    await page.getByTestId("jobs-wizard-back").click();
    await page.getByTestId("jobs-wizard-name").fill("Logo — Yeni Mükellef");
    for (let i = 0; i < 3; i++) await page.getByTestId("jobs-wizard-next").click();
    await page.getByTestId("view-jobs").waitFor(STEP);
    // On the list at once, without waiting for its cache to age.
    await row(page, "Logo — Yeni Mükellef").waitFor(STEP);

    // Filter by type, keep it as a view, clear it and load it back.
    await page.getByTestId("jobs-type-filter").selectOption("logo");
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="jobs-row"]').length === 2, null, STEP);
    for (const text of await page.getByTestId("jobs-row").allTextContents()) assert.match(text, /Logo/);
    page.once("dialog", (dialog) => dialog.accept("  Logo işleri "));
    await page.getByTestId("jobs-saved-view").selectOption({ label: "+ Yeni görünüm" });
    await page.getByTestId("jobs-type-filter").selectOption("");
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="jobs-row"]').length === 7, null, STEP);
    await page.getByTestId("jobs-saved-view").selectOption({ value: "Logo işleri" });
    assert.equal(await page.getByTestId("jobs-type-filter").inputValue(), "logo");
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="jobs-row"]').length === 2, null, STEP);
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("desktop:jobs:views")));
    assert.deepEqual(stored.views.map((v) => [v.name, v.state.type]), [["Logo işleri", "logo"]]);
    await page.getByTestId("jobs-type-filter").selectOption("");

    // A seeded job's year.
    await row(page, "Belgeler klasörü").click();
    await page.getByTestId("job-heatmap").waitFor(STEP);
    const cells = page.getByTestId("job-heatmap-grid").locator("[data-level]");
    assert.equal(await cells.count(), 365);
    const marked = await page.getByTestId("job-heatmap-grid").locator('[data-level]:not([data-level="0"])').count();
    assert.ok(marked > 300, `a year of daily runs fills the grid: ${marked} days`);
    assert.equal(await page.getByTestId("job-history-entry").count(), 20);
    assert.equal(await page.getByTestId("job-history-all").textContent(), "Tüm geçmişi göster (50 satır) →");
    await screenshotsAt(page, shots, "detail");
    // Show all: the rest of the first fifty, the next fifty by offset, then on.
    await page.getByTestId("job-history-all").click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="job-history-entry"]').length === 100, null, STEP);
    await page.getByTestId("job-history-more").click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="job-history-entry"]').length === 150, null, STEP);

    // Pause and resume change the status; run now queues a run without calling it done.
    await page.getByTestId("job-detail-pause").click();
    await page.locator('[data-testid="job-detail-status"][data-status="paused"]').waitFor(STEP);
    await page.getByTestId("job-detail-resume").click();
    await page.locator('[data-testid="job-detail-status"][data-status="active"]').waitFor(STEP);
    await page.getByTestId("job-detail-run").click();
    await page.getByTestId("job-detail-message").getByText("sıraya alındı", { exact: false }).waitFor(STEP);

    // Delete the new job: asked first, then back on the list without it.
    await page.getByTestId("job-detail-crumb").click();
    await row(page, "Logo — Yeni Mükellef").click();
    await page.getByTestId("job-detail-delete").waitFor(STEP);
    page.once("dialog", (dialog) => dialog.dismiss());
    await page.getByTestId("job-detail-delete").click();
    assert.equal(await page.getByTestId("view-job-detail").count(), 1, "no means nothing happens");
    page.once("dialog", (dialog) => dialog.accept());
    await page.getByTestId("job-detail-delete").click();
    await page.getByTestId("view-jobs").waitFor(STEP);
    await row(page, "Belgeler klasörü").waitFor(STEP);
    assert.equal(await row(page, "Logo — Yeni Mükellef").count(), 0);

    assert.deepEqual(browser.problems, [], "no content-policy violation or page error");
  });
});
