// First run and unlock through the desktop program's browser mode, against
// the development service and the real engine (kopia next to the program):
// a new account goes from sign-in to the frame with its repository on disk,
// the restarted program unlocks it with the master password, wrong master
// passwords lock the form, and the recovery key never reaches a log or a
// stored file. Each test has its own account and its own folders.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { coreCall as coreCallText, createAccount, openBrowser, startDesktop, startService, tempDir } from "./harness.mjs";

const PASSWORD = "Giris-parolasi-2026";
const MASTER = "Ana-parola-Zelvora-2026";
const LOCKOUT_TEXT = "3 başarısız denemenin ardından kısa süre kilitlendiniz. Lütfen biraz bekleyip tekrar deneyin.";
const WRONG_TEXT = "Master parola yanlış. Lütfen tekrar deneyin.";
// Derivation under the sanitizers of the test build is slow on a busy machine.
const SLOW = { timeout: 300_000 };
const STEP = { timeout: 120_000 };

const ACCOUNTS = {
  firstRun: { email: "zeynep.demir@ornek-smmm.com.tr", password: PASSWORD },
  restart: { email: "can.ozturk@ornek-smmm.com.tr", password: PASSWORD },
  lockout: { email: "deniz.arslan@ornek-smmm.com.tr", password: PASSWORD },
  secrecy: { email: "selin.kara@ornek-smmm.com.tr", password: PASSWORD },
};

let work;
let service;

before(async () => {
  work = tempDir("first-run");
  const db = join(work.dir, "service.db");
  for (const account of Object.values(ACCOUNTS)) createAccount(db, account);
  service = await startService(db);
}, SLOW);

after(async () => {
  await service?.stop();
  work?.remove();
});

/**
 * A test's own world: an application data folder and the programs it
 * launches, stopped and removed when the test ends, after checking that no
 * page broke its content policy or threw.
 */
function world(t) {
  const appData = tempDir("appdata");
  const running = [];
  const problems = [];
  const logs = [service.log];
  const stopAll = async () => {
    while (running.length) {
      const part = running.pop();
      problems.push(...(part.problems ?? []));
      await part.close?.();
      await part.stop?.();
    }
  };
  t.after(async () => {
    await stopAll();
    appData.remove();
    assert.deepEqual(problems, [], "no content-policy violation or page error");
  });
  return {
    appData: appData.dir,
    logs,
    /** Starts the desktop program on this world's data and opens it in a browser. */
    async launch() {
      const desktop = await startDesktop({ apiBaseUrl: service.baseUrl, appDataDir: appData.dir });
      running.push(desktop);
      logs.push(desktop.log);
      const browser = await openBrowser();
      running.push(browser);
      await browser.page.goto(desktop.url);
      return { desktop, browser, page: browser.page };
    },
    /** Stops what launch() started, as a restart of the program does. */
    stopAll,
  };
}

async function coreCall(page, command, args = {}) {
  return JSON.parse(await coreCallText(page, command, args));
}

async function signIn(page, { email, password }) {
  await page.getByTestId("login-form").waitFor(STEP);
  await page.getByTestId("login-email").fill(email);
  await page.getByTestId("login-password").fill(password);
  await page.getByTestId("login-submit").click();
}

/** Sign-in to the dashboard through the wizard's screens; gives the recovery key shown. */
async function firstRun(page, account) {
  await signIn(page, account);
  await page.getByTestId("setup-master").waitFor(STEP);
  await page.getByTestId("setup-master-password").fill(MASTER);
  await page.getByTestId("setup-master-confirm").fill(MASTER);
  await page.getByTestId("setup-master-submit").click();
  const box = page.getByTestId("setup-recovery-key");
  await box.waitFor(STEP);
  const key = (await box.textContent()).trim();
  await page.getByTestId("setup-recovery-ack").check();
  await page.getByTestId("setup-recovery-submit").click();
  await page.getByTestId("setup-repo").waitFor(STEP);
  await page.getByTestId("setup-repo-submit").click();
  await page.getByTestId("view-dashboard").waitFor(STEP);
  return key;
}

function filesUnder(dir) {
  return readdirSync(dir, { recursive: true })
    .map((f) => join(dir, String(f)))
    .filter((f) => statSync(f).isFile());
}

describe("first run and unlock", { concurrency: 1 }, () => {
  it("takes a new account from sign-in to the frame, with its repository on disk", SLOW, async (t) => {
    const w = world(t);
    const { page } = await w.launch();
    await signIn(page, ACCOUNTS.firstRun);

    await page.getByTestId("setup-master").waitFor(STEP);
    // Too short first: the core refuses it and nothing is derived.
    await page.getByTestId("setup-master-password").fill("on-bir-harf");
    await page.getByTestId("setup-master-confirm").fill("on-bir-harf");
    await page.getByTestId("setup-master-submit").click();
    await page.getByText("Master parola en az 12 karakter olmalı").waitFor(STEP);

    await page.getByTestId("setup-master-password").fill(MASTER);
    await page.getByTestId("setup-master-confirm").fill(MASTER);
    const pressed = performance.now();
    await page.getByTestId("setup-master-submit").click();
    const box = page.getByTestId("setup-recovery-key");
    await box.waitFor(STEP);
    const elapsed = performance.now() - pressed;
    t.diagnostic(`Continue to recovery key screen: ${Math.round(elapsed)} ms`);
    console.log(`measure: master password Continue to recovery key screen ${Math.round(elapsed)} ms`);

    const key = (await box.textContent()).trim();
    assert.equal(key.length, 64, `display form of 64 characters: ${key.length}`);
    assert.equal(key.split("-").length, 13, "13 groups");
    // Clicking the box selects the whole key.
    await box.click();
    assert.equal(await page.evaluate(() => window.getSelection()?.toString()), key);

    const next = page.getByTestId("setup-recovery-submit");
    assert.equal(await next.isDisabled(), true, "Continue waits for the box to be ticked");
    await page.getByTestId("setup-recovery-ack").check();
    await next.click();

    await page.getByTestId("setup-repo").waitFor(STEP);
    // The step says what happens: the repository is created on this device.
    assert.match(await page.getByTestId("setup-repo").textContent(), /bu cihazda/);
    await page.getByTestId("setup-repo-submit").click();
    await page.getByTestId("view-dashboard").waitFor(STEP);

    const accountId = (await coreCall(page, "session_state")).value.account.id;
    const vault = (await coreCall(page, "vault_state")).value;
    assert.equal(vault.hasMasterKey, true);
    assert.equal(vault.repoInitialized, true);
    const repo = join(w.appData, "Zelvora", "repo", accountId);
    assert.ok(existsSync(repo) && statSync(repo).isDirectory(), `repository folder ${repo}`);
    assert.ok(readdirSync(repo).length > 0, "the repository folder holds the engine's files");
  });

  it("unlocks the account with its master password after a restart and ends on the dashboard", SLOW, async (t) => {
    const w = world(t);
    await firstRun((await w.launch()).page, ACCOUNTS.restart);
    await w.stopAll();

    const { page } = await w.launch();
    await signIn(page, ACCOUNTS.restart);
    await page.getByTestId("unlock-form").waitFor(STEP);
    assert.equal(await page.getByTestId("unlock-title").textContent(), "Master parolanızı girin");
    await page.getByTestId("unlock-password").fill(MASTER);
    await page.getByTestId("unlock-submit").click();
    await page.getByTestId("view-dashboard").waitFor(STEP);
    const vault = (await coreCall(page, "vault_state")).value;
    assert.equal(vault.hasMasterKey, true);
    assert.equal(vault.repoInitialized, true, "the device remembers the account's repository");
  });

  it("locks the form after three wrong master passwords; sign-out still leads out", SLOW, async (t) => {
    const w = world(t);
    const { page } = await w.launch();
    await firstRun(page, ACCOUNTS.lockout);
    // Signing out locks the vault; signing in again asks for the master password.
    await page.getByTestId("sign-out").click();
    await signIn(page, ACCOUNTS.lockout);

    const field = page.getByTestId("unlock-password");
    const error = page.getByTestId("unlock-error");
    for (let attempt = 1; attempt <= 3; attempt++) {
      await page.getByTestId("unlock-form").waitFor(STEP);
      await page.waitForFunction(() => !document.querySelector('[data-testid="unlock-password"]')?.disabled, null, STEP);
      await field.fill(`yanlis-ana-parola-${attempt}`);
      await page.getByTestId("unlock-submit").click();
      const expected = attempt < 3 ? WRONG_TEXT : LOCKOUT_TEXT;
      await page.waitForFunction(([el, text]) => el.textContent === text, [await error.elementHandle(), expected], STEP);
      assert.equal(await field.inputValue(), "", `the field is empty after attempt ${attempt}`);
    }
    assert.equal(await field.isDisabled(), true);
    assert.equal(await page.getByTestId("unlock-submit").isDisabled(), true);
    assert.equal((await coreCall(page, "vault_state")).value.hasMasterKey, false);

    // Signing out is the way out of a locked form: back to the sign-in form.
    await page.getByTestId("unlock-sign-out").click();
    await page.getByTestId("login-form").waitFor(STEP);
    assert.equal((await coreCall(page, "session_state")).value.isAuthenticated, false);
  });

  it("keeps the recovery key out of every log and stored file", SLOW, async (t) => {
    const w = world(t);
    const key = await firstRun((await w.launch()).page, ACCOUNTS.secrecy);
    await w.stopAll();
    assert.match(key, /^[A-Z2-7]{4}(-[A-Z2-7]{4}){12}$/);

    const forms = [key, key.replaceAll("-", "")];
    for (const [i, log] of w.logs.entries()) {
      assert.ok(i === 0 || log().length > 0, `log ${i} was captured`);
      for (const form of forms) assert.equal(log().includes(form), false, `log ${i} holds the recovery key`);
    }
    const files = filesUnder(w.appData);
    assert.ok(files.length > 0, "the application data folder holds files");
    for (const file of files) {
      const bytes = readFileSync(file);
      for (const form of forms) assert.equal(bytes.includes(form), false, `${file} holds the recovery key`);
    }
  });
});
