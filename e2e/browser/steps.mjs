// Steps the browser flows share: a development service for the file's tests,
// the first run from sign-in to the frame, the page-drawn folder chooser, a
// folder's contents for byte-for-byte comparison, and screenshots at the two
// window sizes a person looks at.
import { lstatSync, mkdirSync, readFileSync, readdirSync, readlinkSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { openBrowser, startDesktop, startService, tempDir } from "./harness.mjs";

export const MASTER = "Ana-parola-Zelvora-2026";
export const STEP = { timeout: 180_000 };
export const SIZES = [
  { width: 1100, height: 720 },
  { width: 960, height: 600 },
];

/**
 * Starts one development service for the test file (before its tests, on a
 * database `seed(db)` prepares) and stops it after them. The returned object's
 * `service` and `work` are set once the service is up.
 */
export function serviceForFile(prefix, seed, options = {}) {
  const state = { work: undefined, service: undefined };
  before(async () => {
    state.work = tempDir(prefix);
    const db = join(state.work.dir, "service.db");
    seed(db);
    state.service = await startService(db);
  }, options);
  after(async () => {
    await state.service?.stop();
    state.work?.remove();
  });
  return state;
}

/** The sign-in form filled and sent. */
export async function signIn(page, account) {
  await page.getByTestId("login-form").waitFor(STEP);
  await page.getByTestId("login-email").fill(account.email);
  await page.getByTestId("login-password").fill(account.password);
  await page.getByTestId("login-submit").click();
}

/** From the master password form: master password, recovery key and repository. */
export async function setUpKeys(page, master = MASTER) {
  await page.getByTestId("setup-master-password").fill(master);
  await page.getByTestId("setup-master-confirm").fill(master);
  await page.getByTestId("setup-master-submit").click();
  await page.getByTestId("setup-recovery-ack").waitFor(STEP);
  await page.getByTestId("setup-recovery-ack").check();
  await page.getByTestId("setup-recovery-submit").click();
  await page.getByTestId("setup-repo-submit").waitFor(STEP);
  await page.getByTestId("setup-repo-submit").click();
}

/** Sign-in, master password, recovery key and repository, on a device that has none: the frame. */
export async function firstRun(page, account, master = MASTER) {
  await signIn(page, account);
  await page.getByTestId("setup-master").waitFor(STEP);
  await setUpKeys(page, master);
  await page.getByTestId("frame").waitFor(STEP);
}

/**
 * Walks the open page-drawn folder chooser down `names` from the top folders
 * and chooses the folder reached; with `pickButton`, opens it first.
 */
export async function chooseFolder(page, pickButton, names) {
  if (pickButton) await page.getByTestId(pickButton).click();
  await page.getByTestId("folders-dialog").waitFor(STEP);
  for (const name of names) {
    await page.getByTestId("folders-item").filter({ hasText: name }).click();
    await page.getByTestId("folders-path").filter({ hasText: name }).waitFor(STEP);
  }
  await page.getByTestId("folders-choose").click();
  await page.getByTestId("folders-dialog").waitFor({ state: "detached" });
}

/** Files, folders and links below `root` by relative path: bytes, "dir" or the link's target. */
export function tree(root) {
  const out = {};
  for (const name of readdirSync(root, { recursive: true }).map(String).sort()) {
    const path = join(root, name);
    const st = lstatSync(path);
    out[relative(root, path)] = st.isSymbolicLink()
      ? `-> ${readlinkSync(path)}`
      : st.isDirectory()
        ? "dir"
        : readFileSync(path).toString("base64");
  }
  return out;
}

/** The folder screenshots of `suite` go to: build-test/screenshots/<suite>/. */
export function screenshotFolder(suite) {
  return resolve(dirname(fileURLToPath(import.meta.url)), "../../build-test/screenshots", suite);
}

/** One screenshot per window size, named `<name>-<w>x<h>.png`; the page is left at the first size. */
export async function screenshotsAt(page, folder, name, settle = 0) {
  mkdirSync(folder, { recursive: true });
  for (const size of SIZES) {
    await page.setViewportSize(size);
    if (settle > 0) await page.waitForTimeout(settle);
    await page.screenshot({ path: join(folder, `${name}-${size.width}x${size.height}.png`) });
  }
  await page.setViewportSize(SIZES[0]);
}

/** A home folder and a data folder of the test's own, removed after it. */
export function userFolders(t) {
  const home = tempDir("home");
  const appData = tempDir("appdata");
  t.after(() => (home.remove(), appData.remove()));
  return { home, appData };
}

/**
 * The desktop program in browser mode for `folders` (its home and data),
 * against `service`, with Chromium open on it at the first window size;
 * both stop after the test. Gives the browser's page and its problems.
 */
export async function openDesktop(t, service, { home, appData }) {
  const desktop = await startDesktop({
    apiBaseUrl: service.baseUrl,
    appDataDir: appData.dir,
    env: { HOME: home.dir, XDG_CONFIG_HOME: join(home.dir, ".config") },
  });
  const browser = await openBrowser();
  t.after(async () => (await browser.close(), await desktop.stop()));
  await browser.page.setViewportSize(SIZES[0]);
  await browser.page.goto(desktop.url);
  return browser;
}
