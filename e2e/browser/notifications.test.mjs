// Critical notifications in browser mode, against the development service:
// with no desktop notification area, the frame lists what the core would have
// shown on the desktop. Two critical notifications and a warning are waiting
// when the accountant first reaches the frame; the two appear at once (the
// long one cut to 200 characters), the warning does not. Opening one marks it
// read at the service and takes it off the list; dismissing the other only
// takes it away, so after signing out and back in it is there again. A
// notification posted later appears with the core's next minute. Screenshots
// at 960×600 and 1100×720.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { it } from "node:test";
import { binDir, createAccount, openBrowser, startDesktop, tempDir } from "./harness.mjs";
import { MASTER, STEP, firstRun, screenshotFolder, screenshotsAt, serviceForFile } from "./steps.mjs";

const ACCOUNT = { email: "elif.kaya@ornek-smmm.com.tr", password: "Giris-parolasi-2026" };
const SHOTS = process.env.ZELVORA_SCREENSHOTS ?? screenshotFolder("notifications");

let db;
const state = serviceForFile("notifications", (file) => {
  db = file;
  createAccount(db, ACCOUNT);
});

/** Posts a notification as the service's other parts do; gives its identifier. */
function post(priority, subject, body) {
  const out = execFileSync(
    join(binDir, "zelvora-service"),
    ["notification", "create", "--db", db, "--email", ACCOUNT.email, "--priority", priority, "--subject", subject, "--body", body],
    { env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" }, encoding: "utf8" },
  );
  const id = /^notification_id:\s*(\S+)/m.exec(out)?.[1];
  assert.ok(id, out);
  return id;
}

/** The unread notifications' identifiers, asked of the service directly. */
async function unreadIds() {
  const login = await fetch(`${state.service.baseUrl}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: ACCOUNT.email, password: ACCOUNT.password }),
  }).then((r) => r.json());
  const token = login.data?.access_token ?? login.access_token;
  assert.ok(token, JSON.stringify(login));
  const feed = await fetch(`${state.service.baseUrl}/notifications?only_unread=true`, {
    headers: { Authorization: `Bearer ${token}` },
  }).then((r) => r.json());
  return new Set(feed.data.map((n) => n.id));
}

async function signInAndUnlock(page) {
  await page.getByTestId("login-form").waitFor(STEP);
  await page.getByTestId("login-email").fill(ACCOUNT.email);
  await page.getByTestId("login-password").fill(ACCOUNT.password);
  await page.getByTestId("login-submit").click();
  await page.getByTestId("unlock-form").waitFor(STEP);
  await page.getByTestId("unlock-password").fill(MASTER);
  await page.getByTestId("unlock-submit").click();
  await page.getByTestId("frame").waitFor(STEP);
}

it("lists critical notifications, opens one as read, dismisses one until the next sign-in", { timeout: 300_000 }, async (t) => {
  const appData = tempDir("appdata");
  t.after(() => appData.remove());

  const longBody =
    "Gece 02:00 yedeklemesi tamamlanamadı: hedef klasör 'Müşavirlik Arşivi/2025 Beyannameleri' okunamıyor. " +
    "Ağ sürücüsü bağlantısı kopmuş olabilir; lütfen sürücüyü yeniden bağlayıp görevi elle çalıştırın. ".repeat(5);
  assert.ok([...longBody].length > 400);
  const failed = post("critical", "Gece yedeği başarısız: Logo Muhasebe", longBody);
  const full = post("critical", "Depo dolmak üzere", "Yedek deposunda %3 boş yer kaldı.");
  post("warn", "Kaçırılan yedekleme", "Bir görev program kapalıyken çalışamadı.");

  const desktop = await startDesktop({ apiBaseUrl: state.service.baseUrl, appDataDir: appData.dir });
  const browser = await openBrowser();
  t.after(async () => (await browser.close(), await desktop.stop()));
  const { page, problems } = browser;
  await page.goto(desktop.url);

  // First run: the frame appears with the vault unlocked, and the core reads at once.
  await firstRun(page, ACCOUNT);

  const notices = page.getByTestId("desktop-notice");
  await notices.nth(1).waitFor(STEP);
  assert.equal(await notices.count(), 2, "the warning is not listed");
  assert.equal(await page.getByTestId("desktop-notices").getAttribute("aria-label"), "Bildirimler");
  const failedNotice = notices.filter({ hasText: "Gece yedeği başarısız" });
  const body = await failedNotice.locator(".desktop-notice__body").textContent();
  assert.equal(body, [...longBody].slice(0, 200).join(""), "the first 200 characters");
  await screenshotsAt(page, SHOTS, "notifications");

  // Opened: read at the service, off the list.
  await failedNotice.getByTestId("desktop-notice-open").click();
  await failedNotice.waitFor({ state: "detached" });
  assert.deepEqual(await unreadIds().then((ids) => ids.has(failed)), false);
  // Dismissed: off the list, still unread.
  await notices.filter({ hasText: "Depo dolmak üzere" }).getByTestId("desktop-notice-dismiss").click();
  await page.getByTestId("desktop-notices").waitFor({ state: "detached" });
  assert.ok((await unreadIds()).has(full));

  // Signing out empties the list; back in, the unread one is shown again, the read one is not.
  await page.getByTestId("sign-out").click();
  await signInAndUnlock(page);
  await notices.first().waitFor(STEP);
  assert.deepEqual(await notices.allTextContents(), [await notices.first().textContent()]);
  assert.match(await notices.first().textContent(), /Depo dolmak üzere/);

  // Posted while the frame is shown: listed within the core's minute.
  post("critical", "Geri yükleme denemesi başarısız", "Aralık yedeğinin deneme geri yüklemesi doğrulanamadı.");
  await notices.filter({ hasText: "Geri yükleme denemesi başarısız" }).waitFor({ timeout: 90_000 });
  assert.equal(await notices.count(), 2);
  assert.deepEqual(problems, []);
});
