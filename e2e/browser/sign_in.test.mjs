// Sign-in, two-factor, wrong password, language and sign-out, driven through
// the desktop program's browser mode against the development service. Each
// test has its own account and application data folder.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";
import { coreCall, createAccount, openBrowser, startDesktop, startService, tempDir, totpCode } from "./harness.mjs";

const PLAIN = { email: "ayse.yilmaz@ornek-smmm.com.tr", password: "Gizli-parola-2026" };
const TWO_FACTOR = { email: "mehmet.kaya@ornek-smmm.com.tr", password: "Baska-parola-2026", totp: true };
const REFUSED = { email: "burak.celik@ornek-smmm.com.tr", password: "Dogru-parola-2026" };
const WRONG_PASSWORD_MESSAGE = "E-posta adresi veya parola hatalı.";

let work;
let service;
let accounts;
const running = [];
// Generous: Chromium and the sanitized programs start slowly on a busy machine.
const SLOW = { timeout: 180_000 };

async function launch(appDataDir) {
  const desktop = await startDesktop({ apiBaseUrl: service.baseUrl, appDataDir });
  running.push(desktop);
  const browser = await openBrowser();
  running.push(browser);
  await browser.page.goto(desktop.url);
  await browser.page.getByTestId("login-form").waitFor();
  return { desktop, browser, page: browser.page };
}

/** What follows a sign-in: a new account's master password form, or the unlock view. */
function afterSignIn(page) {
  return page.locator('[data-testid="setup-master"], [data-testid="unlock-view"]').first();
}

async function signIn(page, { email, password }) {
  await page.getByTestId("login-email").fill(email);
  await page.getByTestId("login-password").fill(password);
  await page.getByTestId("login-submit").click();
}

before(async () => {
  work = tempDir("browser");
  const db = join(work.dir, "service.db");
  // One account per test, so no test's sign-ins or refusals meet another's.
  accounts = { plain: createAccount(db, PLAIN), twoFactor: createAccount(db, TWO_FACTOR), refused: createAccount(db, REFUSED) };
  service = await startService(db);
}, SLOW);

afterEach(async () => {
  const problems = running.flatMap((r) => r.problems ?? []);
  while (running.length) {
    const part = running.pop();
    await part.close?.();
    await part.stop?.();
  }
  assert.deepEqual(problems, [], "no content-policy violation or page error");
}, SLOW);

after(async () => {
  await service?.stop();
  work?.remove();
});

describe("sign-in", () => {
  it("signs in without two-factor, leaves the sign-in form, and signs out to it", SLOW, async (t) => {
    const data = tempDir("appdata");
    t.after(data.remove);
    const { page } = await launch(data.dir);
    assert.doesNotMatch(page.url(), /token=/, "the launch token leaves the address bar");
    assert.equal(await page.locator("html").getAttribute("lang"), "tr");
    assert.equal(await page.title(), "Zelvora");

    await signIn(page, accounts.plain);
    await afterSignIn(page).waitFor();
    const session = await coreCall(page, "session_state");
    assert.equal(JSON.parse(session).value.isAuthenticated, true);
    assert.equal(JSON.parse(session).value.user.email, PLAIN.email);
    assert.doesNotMatch(session, /token/i, "the session the page sees carries no token");

    // The unlock view's sign-out button is exercised by the first-run flows;
    // here the core's sign-out alone must bring the page back to the form.
    await coreCall(page, "auth_logout");
    await page.getByTestId("login-form").waitFor();
    assert.equal(await page.getByTestId("login-totp").count(), 0);
    assert.equal(JSON.parse(await coreCall(page, "session_state")).value.isAuthenticated, false);
    assert.equal(JSON.parse(await coreCall(page, "vault_state")).value.hasMasterKey, false);
  });

  it("asks for the two-factor code, then signs in with it", SLOW, async (t) => {
    const data = tempDir("appdata");
    t.after(data.remove);
    const { page } = await launch(data.dir);

    await signIn(page, accounts.twoFactor);
    await page.getByTestId("login-totp").waitFor();
    assert.equal(await page.getByTestId("login-error").textContent(), "İki faktörlü doğrulama kodunu girin");

    await page.getByTestId("login-totp").fill(totpCode(accounts.twoFactor.secret));
    await page.getByTestId("login-submit").click();
    await afterSignIn(page).waitFor();
    assert.equal(JSON.parse(await coreCall(page, "session_state")).value.user.email, TWO_FACTOR.email);
  });

  it("shows the service's own message for a wrong password and stays on the form", SLOW, async (t) => {
    const data = tempDir("appdata");
    t.after(data.remove);
    const { page } = await launch(data.dir);

    await signIn(page, { email: accounts.refused.email, password: "yanlis-parola" });
    const error = page.getByTestId("login-error");
    await page.waitForFunction((el) => el.textContent !== "", await error.elementHandle());
    assert.equal(await error.textContent(), WRONG_PASSWORD_MESSAGE);
    assert.equal(await page.getByTestId("login-submit").isEnabled(), true);
    assert.equal(await page.getByTestId("unlock-view").count(), 0);
  });
});

describe("language", () => {
  it("switches the visible texts at once and keeps the choice across a restart", SLOW, async (t) => {
    const data = tempDir("appdata");
    t.after(data.remove);
    const first = await launch(data.dir);
    const page = first.page;
    assert.equal(await page.getByTestId("login-title").textContent(), "Hesabınıza giriş yapın");

    await page.getByTestId("locale-switcher").click();
    await page.getByTestId("locale-option-en").click();
    assert.equal(await page.getByTestId("login-title").textContent(), "Sign in to your account");
    assert.equal(await page.getByTestId("login-submit").textContent(), "Sign in");
    assert.equal(await page.getByTestId("locale-switcher").textContent(), "EN");
    await page.waitForFunction(() => document.documentElement.lang === "en");

    // The store file in the application data folder holds the choice.
    const files = readdirSync(data.dir, { recursive: true }).map(String);
    const settings = files.find((f) => f.endsWith("zelvora.settings.json"));
    assert.ok(settings, `zelvora.settings.json under ${data.dir}: ${files.join(", ")}`);
    assert.equal(JSON.parse(readFileSync(join(data.dir, settings), "utf8")).locale, "en");

    // Restart the program and open it in a new browser profile (no local storage).
    await first.browser.close();
    await first.desktop.stop();
    running.length = 0;
    const second = await launch(data.dir);
    await second.page.waitForFunction(() => document.querySelector('[data-testid="login-title"]')?.textContent === "Sign in to your account");
    assert.equal(await second.page.locator("html").getAttribute("lang"), "en");
  });
});
