// Prints start-up and memory figures of the real window (a benchmark, not a
// test). Uses the optimised build and the development service:
//   ZELVORA_BIN_DIR=build/bin xvfb-run -a -s "-screen 0 1920x1080x24" node e2e/window/measure.mjs [runs]
// The window runs with the environment given here (no renderer is forced), so
// a variable such as ZELVORA_RENDERING=gpu or GSK_RENDERER=gl set on the
// command line is measured as the program sees it.
//
// Start-up: from asking WebKitWebDriver for a session (which launches
// zelvora-desktop) to the sign-in form being displayed; and the processor time
// the window's processes used until then, which a busy machine (other builds
// on its cores) stretches far less than the time on the clock.
// Memory: proportional set size summed over zelvora-desktop and every process
// below it (WebKit's network process, the web process under its bwrap
// sandbox), once the sign-in form is drawn and again after signing in to the
// service's demo account and visiting every view of the frame.
import { join } from "node:path";
import { createAccount, seedDemo, startService, tempDir } from "../browser/harness.mjs";
import { findDescendant, openWindow, processGroupCpuMs, processGroupPss } from "./harness.mjs";

const runs = Number(process.argv[2] ?? 3);
const DEMO = { email: "olcum.pencere@ornek-smmm.com.tr", password: "Olcum-parolasi-2026" };
const MASTER = "Olcum-ana-parola-2026";
const WAIT = { timeout: 120_000 };
// The views of the frame, in the navigation bar's order, with the job list's
// detail and wizard reached through their own buttons.
const NAV_VIEWS = ["dashboard", "jobs", "backup-new", "snapshots", "restore", "restore-requests", "settings"];

const MiB = (kib) => Math.round(kib / 1024);

async function drawn(browser) {
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

function makeUi(browser) {
  const byId = (id) => browser.$(`[data-testid="${id}"]`);
  return {
    byId,
    // The window's WebDriver has no typing: set the value as the page's input event expects it.
    async fill(id, value) {
      await (await byId(id)).waitForDisplayed(WAIT);
      await browser.execute(
        (sel, v) => {
          const el = document.querySelector(sel);
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, v);
          el.dispatchEvent(new Event("input", { bubbles: true }));
        },
        `[data-testid="${id}"]`,
        value,
      );
    },
    async press(id) {
      await (await byId(id)).waitForDisplayed(WAIT);
      await browser.execute((sel) => document.querySelector(sel).click(), `[data-testid="${id}"]`);
    },
    async shown(id) {
      await (await byId(id)).waitForDisplayed(WAIT);
    },
  };
}

/** Sign-in, then either the first run's master password, key and repository, or the unlock view. */
async function intoFrame(browser) {
  const ui = makeUi(browser);
  // The first-use tour would cover the frame; it is not what is measured.
  await browser.execute(() => localStorage.setItem("zelvora:tour:completed", "1"));
  await ui.fill("login-email", DEMO.email);
  await ui.fill("login-password", DEMO.password);
  await ui.press("login-submit");
  await browser.waitUntil(
    () => browser.execute(() => !!document.querySelector('[data-testid="setup-master"], [data-testid="unlock-form"]')),
    WAIT,
  );
  if (await browser.execute(() => !!document.querySelector('[data-testid="unlock-form"]'))) {
    await ui.fill("unlock-password", MASTER);
    await ui.press("unlock-submit");
  } else {
    await ui.fill("setup-master-password", MASTER);
    await ui.fill("setup-master-confirm", MASTER);
    await ui.press("setup-master-submit");
    await ui.press("setup-recovery-ack");
    await ui.press("setup-recovery-submit");
  }
  // A new application data folder has no repository yet, also after an unlock.
  await browser.waitUntil(
    () => browser.execute(() => !!document.querySelector('[data-testid="setup-repo-submit"], [data-testid="frame"]')),
    WAIT,
  );
  if (await browser.execute(() => !document.querySelector('[data-testid="frame"]'))) await ui.press("setup-repo-submit");
  await ui.shown("frame");
}

async function visitEveryView(browser) {
  const ui = makeUi(browser);
  for (const view of NAV_VIEWS) {
    await ui.press(`nav-${view}`);
    await ui.shown(`view-${view}`);
    await drawn(browser);
    if (view === "jobs") {
      await ui.shown("jobs-row");
      await ui.press("jobs-row");
      await ui.shown("view-job-detail");
      await drawn(browser);
      await ui.press("nav-jobs");
      await ui.press("jobs-new");
      await ui.shown("jobs-wizard");
      await drawn(browser);
    }
  }
}

const work = tempDir("window-measure");
const db = join(work.dir, "service.db");
seedDemo(db, DEMO);
createAccount(db, { email: "bos.hesap@ornek-smmm.com.tr", password: "Bos-hesap-parolasi-2026" });
const service = await startService(db);
const results = [];
try {
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    const win = await openWindow({
      env: { ZELVORA_API_BASE_URL: service.baseUrl, GSK_RENDERER: process.env.GSK_RENDERER },
    });
    try {
      await win.browser.$('[data-testid="login-form"]').waitForDisplayed({ timeout: 60_000 });
      const startupMs = performance.now() - t0;
      await drawn(win.browser);
      const program = findDescendant(win.driverPid, "zelvora-desktop");
      if (program === null) throw new Error("no zelvora-desktop below WebKitWebDriver");
      const atSignIn = processGroupPss(program);
      const cpuMs = processGroupCpuMs(program);
      await intoFrame(win.browser);
      await visitEveryView(win.browser);
      const afterViews = processGroupPss(program);
      results.push({
        startupMs: Math.round(startupMs),
        cpuMs: Math.round(cpuMs),
        signInMiB: MiB(atSignIn.totalKiB),
        viewsMiB: MiB(afterViews.totalKiB),
        processes: afterViews.parts.map((p) => `${p.comm}:${MiB(p.pssKiB)}`).join(" "),
      });
      console.log(JSON.stringify(results.at(-1)));
    } finally {
      await win.stop();
    }
  }
} finally {
  await service.stop();
  work.remove();
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`start-up to the drawn sign-in form: median ${median(results.map((r) => r.startupMs))} ms over ${runs} runs`);
console.log(`processor time of the process group to the drawn sign-in form: median ${median(results.map((r) => r.cpuMs))} ms`);
console.log(`PSS of the process group at the sign-in form: median ${median(results.map((r) => r.signInMiB))} MiB`);
console.log(`PSS of the process group after every view: median ${median(results.map((r) => r.viewsMiB))} MiB`);
