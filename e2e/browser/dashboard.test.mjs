// The dashboard, the help drawer and the first-use tour through the desktop
// program's browser mode against the development service: a new user gets
// the tour 250 ms after the frame appears, Escape and re-entry start it
// again, Finish ends it for good; F1 opens help from a text field where "?"
// is typed; the demo account's dashboard shows the core's figures, and its
// report is saved through the page-drawn chooser as a PDF (read back with
// pdftotext) and a CSV of the runs; a scheduled run of a new folder job,
// followed by its restore drill, reaches the dashboard as soon as it ends
// (the view is not left and its 30 s of freshness never run out), and the
// drill shows there and in the job's history. Screenshots of the dashboard
// and of a tour step at the two window sizes go to
// build-test/screenshots/dashboard/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { coreCall, createAccount, openBrowser, seedDemo, startDesktop, tempDir } from "./harness.mjs";
import { MASTER, SIZES, firstRun, openDesktop, screenshotFolder, screenshotsAt, serviceForFile, userFolders } from "./steps.mjs";

const DEMO = { email: "demo.panel@ornek-smmm.com.tr", password: "Demo-parola-2026" };
const NEWCOMER = { email: "yeni.musavir@ornek-smmm.com.tr", password: "Giris-parolasi-2026" };
const DRILLER = { email: "test.musavir@ornek-smmm.com.tr", password: "Giris-parolasi-2026" };
const SLOW = { timeout: 420_000 };
const STEP = { timeout: 120_000 };
const shots = screenshotFolder("dashboard");

const files = serviceForFile(
  "dashboard",
  (db) => {
    seedDemo(db, DEMO);
    createAccount(db, NEWCOMER);
    createAccount(db, DRILLER);
  },
  SLOW,
);

/** Leaves the frame (signing out locks the vault) and comes back through sign-in and unlock. */
async function reenter(page, account) {
  await page.getByTestId("sign-out").click();
  await page.getByTestId("login-form").waitFor(STEP);
  await page.getByTestId("login-email").fill(account.email);
  await page.getByTestId("login-password").fill(account.password);
  await page.getByTestId("login-submit").click();
  await page.getByTestId("unlock-form").waitFor(STEP);
  await page.getByTestId("unlock-password").fill(MASTER);
  await page.getByTestId("unlock-submit").click();
  await page.getByTestId("frame").waitFor(STEP);
}

/** Notes, on every load, when the frame and the tour first appear (ms since the load began). */
async function watchAppearances(page) {
  await page.context().addInitScript(() => {
    const seen = {};
    window.__appeared = seen;
    new MutationObserver(() => {
      for (const id of ["frame", "tour"]) {
        if (seen[id] === undefined && document.querySelector(`[data-testid="${id}"]`)) seen[id] = performance.now();
      }
    }).observe(document, { subtree: true, childList: true });
  });
}

/** Changes a job at the service directly, signed in as `account`. */
async function patchJob(account, id, body) {
  const base = files.service.baseUrl;
  const login = await fetch(`${base}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: account.email, password: account.password }),
  }).then((r) => r.json());
  const token = login.data?.access_token ?? login.access_token;
  assert.ok(token, JSON.stringify(login));
  const reply = await fetch(`${base}/backup-jobs/${id}`, {
    method: "PATCH",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: JSON.stringify(body),
  });
  assert.equal(reply.status, 200, await reply.text());
}

/** At each window size, `element` scrolled into view, then a screenshot; the page is left at the first size. */
async function scrolledShots(page, element, name) {
  for (const size of SIZES) {
    await page.setViewportSize(size);
    await element.evaluate((e) => e.scrollIntoView({ block: "center" }));
    await page.screenshot({ path: join(shots, `${name}-${size.width}x${size.height}.png`) });
  }
  await page.setViewportSize(SIZES[0]);
}

const tourFlag = (page) => page.evaluate(() => localStorage.getItem("zelvora:tour:completed"));
const tourStep = (page) => page.getByTestId("tour").getAttribute("data-step");

describe("dashboard, help and tour", { concurrency: 1 }, () => {
  it("tours a new user once, and opens help with F1 from a text field where ? is typed", SLOW, async (t) => {
    const appData = tempDir("appdata");
    const desktop = await startDesktop({ apiBaseUrl: files.service.baseUrl, appDataDir: appData.dir });
    const browser = await openBrowser({ tour: true });
    t.after(async () => {
      await browser.close();
      await desktop.stop();
      appData.remove();
    });
    const { page } = browser;
    await page.setViewportSize(SIZES[0]);
    await watchAppearances(page);
    await page.goto(desktop.url);
    await firstRun(page, NEWCOMER);

    // 250 ms after the frame, at step 1, the card holding the focus.
    await page.getByTestId("tour").waitFor(STEP);
    const { frame, tour } = await page.evaluate(() => window.__appeared);
    assert.ok(tour - frame >= 240 && tour - frame < 2000, `the tour came ${tour - frame} ms after the frame`);
    assert.equal(await tourStep(page), "1");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), "tour-card");
    await page.keyboard.press("ArrowRight");
    assert.equal(await tourStep(page), "2");
    await screenshotsAt(page, shots, "tour-step2", 100); // the tour re-measures on resize

    // Escape closes it without marking it seen: re-entering the frame starts it again at step 1.
    await page.keyboard.press("Escape");
    await page.getByTestId("tour").waitFor({ state: "detached" });
    assert.equal(await tourFlag(page), null);
    await reenter(page, NEWCOMER);
    await page.getByTestId("tour").waitFor(STEP);
    assert.equal(await tourStep(page), "1");
    for (const step of ["2", "3", "4", "5"]) {
      await page.getByTestId("tour-next").click();
      assert.equal(await tourStep(page), step);
    }
    assert.equal(await page.getByTestId("tour-next").textContent(), "Bitir");
    await page.getByTestId("tour-next").click();
    await page.getByTestId("tour").waitFor({ state: "detached" });
    assert.equal(await tourFlag(page), "1");
    await reenter(page, NEWCOMER);
    await page.waitForTimeout(1000);
    assert.equal(await page.getByTestId("tour").count(), 0, "finished: never shown again");

    // An empty account: the welcome hint, whose action opens the help drawer.
    await page.getByTestId("hint-dashboard-empty-welcome").waitFor(STEP);
    await page.getByTestId("hint-dashboard-empty-welcome-action").click();
    await page.getByTestId("help-drawer").waitFor(STEP);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), "help-search");
    await page.keyboard.press("Escape");
    await page.getByTestId("help-drawer").waitFor({ state: "detached" });

    // "?" in a text field is typed; F1 there opens help.
    await page.getByTestId("nav-jobs").click();
    const search = page.getByTestId("jobs-search");
    await search.click();
    await page.keyboard.press("?");
    assert.equal(await search.inputValue(), "?");
    assert.equal(await page.getByTestId("help-drawer").count(), 0);
    await page.keyboard.press("F1");
    await page.getByTestId("help-drawer").waitFor(STEP);
    // The jobs view features its own articles.
    assert.deepEqual(await page.getByTestId("help-featured-row").evaluateAll((rows) => rows.map((r) => r.dataset.articleId)), [
      "ilk-yedek",
      "logo-mikro-eta",
      "kopia-hatasi",
    ]);

    assert.deepEqual(browser.problems, [], "no content-policy violation or page error");
  });

  it("shows the demo account's figures and saves them as a PDF report with the runs' CSV", SLOW, async (t) => {
    const home = tempDir("home");
    const appData = tempDir("appdata");
    mkdirSync(join(home.dir, "Documents"));
    const desktop = await startDesktop({
      apiBaseUrl: files.service.baseUrl,
      appDataDir: appData.dir,
      env: { HOME: home.dir, XDG_CONFIG_HOME: join(home.dir, ".config") },
    });
    const browser = await openBrowser();
    t.after(async () => {
      await browser.close();
      await desktop.stop();
      home.remove();
      appData.remove();
    });
    const { page } = browser;
    await page.setViewportSize(SIZES[0]);
    await page.goto(desktop.url);
    await firstRun(page, DEMO);

    // The view draws what the core computes: six jobs (one paused), a year of daily runs.
    await page.getByTestId("dashboard-kpi-active-value").getByText("5").waitFor(STEP);
    const timeZone = await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone);
    const computed = async () => JSON.parse(await coreCall(page, "dashboard_figures", { timeZone })).value;
    // Unlocking starts the scheduler, which catches up the demo jobs' missed
    // firings (their sources are not on this machine, so those runs fail):
    // the figures move for a few seconds after the view first drew them.
    // Compare once they have settled; each run's end refreshes the view, so
    // it holds them too without being left.
    let figures = await computed();
    for (let steady = 0, tries = 0; steady < 2 && tries < 30; tries += 1) {
      await page.waitForTimeout(1500);
      const again = await computed();
      steady = JSON.stringify(again.kpis) === JSON.stringify(figures.kpis) ? steady + 1 : 0;
      figures = again;
    }
    await page.getByTestId("dashboard-kpi-success-value").getByText(figures.kpis.success7d.value, { exact: true }).waitFor({ timeout: 20_000 });
    assert.equal(figures.kpis.active, 5);
    assert.match(figures.header.title, /^👋 .+ Ayşe Yılmaz$/);
    const text = (id) => page.getByTestId(id).textContent();
    assert.equal(await text("view-title"), figures.header.title);
    assert.equal(await text("dashboard-line"), figures.header.line);
    assert.equal(await text("dashboard-kpi-success-value"), figures.kpis.success7d.value);
    assert.equal(await text("dashboard-kpi-size-value"), figures.kpis.totalSize);
    assert.match(figures.kpis.success7d.value, /^\d+%$/);
    assert.notEqual(figures.kpis.totalSize, "—");
    assert.equal(await page.getByTestId("dashboard-trend-bar").count(), 30);
    assert.ok(figures.trend.buckets.filter((b) => b.count > 0).length >= 20, "a month of successes");
    assert.equal(await page.getByTestId("dashboard-grid").locator(".dash-grid__row").count(), 6);
    assert.equal(await page.getByTestId("dashboard-storage-entry").count(), 5);
    assert.equal(await page.getByTestId("dashboard-activity-item").count(), 8);
    assert.equal(await page.getByTestId("dashboard-tax-card").count(), 4);
    assert.equal(await page.getByTestId("hint-dashboard-empty-welcome").count(), 0);
    await screenshotsAt(page, shots, "dashboard");
    // The lower panels, scrolled into view in the frame's main area.
    await page.getByTestId("dashboard-tax").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, "dashboard-lower-1100x720.png") });
    await page.getByTestId("view-title").scrollIntoViewIfNeeded();

    // The report: browser mode has no save dialog, so the page-drawn chooser picks the folder.
    await page.getByTestId("dashboard-report").click();
    await page.getByTestId("folders-dialog").waitFor(STEP);
    await page.getByTestId("folders-item").filter({ hasText: "Documents" }).click();
    await page.getByTestId("folders-path").filter({ hasText: "Documents" }).waitFor(STEP);
    await page.getByTestId("folders-choose").click();
    const message = page.getByTestId("dashboard-report-message").filter({ hasText: "Rapor kaydedildi" });
    await message.waitFor(STEP);
    const day = new Date().toLocaleDateString("sv-SE"); // YYYY-MM-DD, local
    const pdf = join(home.dir, "Documents", `Zelvora-panel-raporu-${day}.pdf`);
    const csv = pdf.replace(/\.pdf$/, ".csv");
    assert.ok(existsSync(pdf) && existsSync(csv), await message.textContent());
    assert.equal(readFileSync(pdf).subarray(0, 5).toString(), "%PDF-");

    // The PDF holds the same figures (read afresh by the core a moment later).
    const report = execFileSync("pdftotext", ["-enc", "UTF-8", pdf, "-"], { encoding: "utf8" });
    for (const expected of [
      "Yılmaz Mali Müşavirlik — demo.panel@ornek-smmm.com.tr",
      figures.header.line,
      "Aktif Görev",
      figures.kpis.success7d.value,
      figures.kpis.totalSize,
      `30 günde ${figures.trend.buckets.reduce((sum, b) => sum + b.count, 0)} başarılı yedek`,
      figures.grid.legend.success,
      figures.storage.list[0].label,
      figures.activity.items[0].name,
      "KDV beyannamesi",
    ]) {
      assert.ok(report.includes(expected), `the report shows ${JSON.stringify(expected)}`);
    }
    // Its pages as pictures beside the screenshots, for a person to look at.
    execFileSync("pdftoppm", ["-png", "-r", "70", pdf, join(shots, "report")]);
    const bytes = readFileSync(csv);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], "UTF-8 with a byte-order mark, as spreadsheets want it");
    const rows = bytes.subarray(3).toString("utf8").trim().split("\r\n");
    assert.match(rows[0], /^Çalışma;Görev kimliği;Görev;/);
    assert.equal(rows.length, 201, "a header and the 200 runs the figures were computed from");

    // Saved again the same day: a new numbered pair, nothing replaced.
    await page.getByTestId("dashboard-report").click();
    await page.getByTestId("folders-item").filter({ hasText: "Documents" }).click();
    await page.getByTestId("folders-path").filter({ hasText: "Documents" }).waitFor(STEP);
    await page.getByTestId("folders-choose").click();
    await page.getByTestId("dashboard-report-message").filter({ hasText: "(2).pdf" }).waitFor(STEP);
    assert.ok(existsSync(pdf.replace(/\.pdf$/, " (2).pdf")) && existsSync(csv.replace(/\.csv$/, " (2).csv")));

    assert.deepEqual(browser.problems, [], "no content-policy violation or page error");
  });

  it("refreshes at a scheduled run's end and shows its restore drill on the dashboard and in the job's history", SLOW, async (t) => {
    const folders = userFolders(t);
    const { page, problems } = await openDesktop(t, files.service, folders);
    await firstRun(page, DRILLER);
    await page.getByTestId("hint-dashboard-empty-welcome").waitFor(STEP);

    // A folder job whose schedule fires every 15 seconds, made behind the
    // view's back: nothing tells the dashboard about it but the run's end.
    const source = join(folders.home.dir, "Defterler");
    mkdirSync(join(source, "2026"), { recursive: true });
    for (const [name, text] of [["yevmiye.csv", "tarih;borç;alacak\n"], ["2026/kebir.txt", "kebir defteri"], ["2026/mizan.txt", "mizan"]]) {
      writeFileSync(join(source, name), text);
    }
    const created = JSON.parse(
      await coreCall(page, "jobs_create", {
        form: {
          name: "Defterler", description: "", type: "folder", sources: [{ kind: "folder", path: source }],
          cron: "*/15 * * * * *", timezone: "Europe/Istanbul", windowFrom: "", windowTo: "", bandwidthOffice: 0,
          bandwidthAfter: 0, missedPolicy: "wait_next", retentionKeepLatest: 5, retentionKeepDaily: 0, excludePatterns: "",
        },
      }),
    );
    assert.ok(created.ok, JSON.stringify(created));
    const jobId = created.value.id;
    const drawnAt = Date.now();

    // The run and its drill end; the view, never left, draws them at once.
    const line = page.getByTestId("dashboard-drill");
    await line.waitFor({ timeout: 90_000 });
    const waited = Date.now() - drawnAt;
    await coreCall(page, "jobs_pause", { id: jobId }); // no further firings while the screenshots are taken
    assert.equal(await page.getByTestId("hint-dashboard-empty-welcome").count(), 0, "the figures were read afresh");
    assert.equal(await line.getAttribute("data-passed"), "true");
    assert.match(await line.textContent(), /^✓ son geri yükleme testi: (şimdi|1 dakika önce), 3\/3 dosya doğrulandı/);
    assert.match(await line.textContent(), /Defterler$/);
    assert.equal(await page.getByTestId("dashboard-drill-alarm").count(), 0, "a passed drill raises no alarm");
    assert.equal(await page.getByTestId("dashboard-kpi-active-value").textContent(), "1");
    const figures = JSON.parse(await coreCall(page, "dashboard_figures", {})).value;
    assert.equal(figures.drill.jobId, jobId);
    assert.deepEqual([figures.drill.checked, figures.drill.verified, figures.drill.passed], [3, 3, true]);
    t.diagnostic(`the drill was drawn ${waited} ms after the job was made`);
    await screenshotsAt(page, shots, "dashboard-drill", 200);
    await scrolledShots(page, line, "dashboard-drill-panel");

    // The job's own history says the same.
    await page.getByTestId("nav-jobs").click();
    await page.getByTestId("jobs-row").filter({ hasText: "Defterler" }).click();
    const note = page.getByTestId("job-drill");
    await note.waitFor(STEP);
    assert.equal(await note.getAttribute("data-state"), "passed");
    assert.match(await note.textContent(), /son geri yükleme testi: .+, 3\/3 dosya doğrulandı$/);
    await scrolledShots(page, note, "job-drill");

    // A drill that found damaged files (recorded as the run executor records
    // one; the engine-level case is the runs' live test) turns the line into
    // an alarm at the top, drawn when a manual run ends.
    await page.getByTestId("nav-dashboard").click();
    await line.waitFor(STEP);
    const twelveDaysAgo = new Date(Date.now() - 12 * 24 * 3600_000).toISOString().replace(/\.\d+Z$/, "Z");
    const failures = [1, 2, 3].map((n) => ({ path: `2026/bozuk-${n}.txt`, code: "CORRUPT" }));
    await patchJob(DRILLER, jobId, {
      metadata: {
        restoreDrill: { at: twelveDaysAgo, snapshot: "k0", filesInSnapshot: 80, checked: 50, verified: 47, passed: false, failures },
      },
    });
    assert.ok(JSON.parse(await coreCall(page, "jobs_run", { id: jobId })).ok);
    const alarm = page.locator('[data-testid="dashboard-drill-alarm"][role="alert"]');
    await alarm.waitFor({ timeout: 60_000 });
    assert.match(await alarm.textContent(), /^⚠son geri yükleme testi başarısız: 12 gün önce, 47\/50 dosya doğrulandıDefterler: /);
    assert.equal(await line.getAttribute("data-passed"), "false");
    await page.getByTestId("view-title").evaluate((e) => e.scrollIntoView({ block: "start" }));
    await screenshotsAt(page, shots, "dashboard-drill-failed");
    await page.getByTestId("dashboard-drill-job").click();
    await page.locator('[data-testid="job-drill"][data-state="failed"]').waitFor(STEP);
    assert.match(await note.textContent(), /2026\/bozuk-1\.txt \(CORRUPT\)/);
    await scrolledShots(page, note, "job-drill-failed");
    assert.deepEqual(problems, []);
  });
});
