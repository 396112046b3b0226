// The desktop window itself: embedded page, content policy, permission set
// and minimum size, on the real zelvora-desktop under Xvfb.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { artifactsDir, bridgeCall, openWindow } from "./harness.mjs";

let win;
before(async () => {
  win = await openWindow();
});
after(async () => {
  await win?.stop();
});

test("the page loads from the embedded assets and draws the sign-in form", async () => {
  const { browser } = win;
  await browser.waitUntil(async () => (await browser.getUrl()).startsWith("zelvora://app/"), { timeout: 30_000 });
  assert.equal(await browser.getTitle(), "Zelvora");
  assert.equal(await browser.execute(() => document.documentElement.lang), "tr");
  const form = await browser.$('[data-testid="login-form"]');
  await form.waitForDisplayed({ timeout: 30_000 });
  // The start page and its module come from the program, not from disk or network.
  const scripts = await browser.execute(() => [...document.scripts].map((s) => s.src));
  assert.ok(scripts.length > 0 && scripts.every((src) => src.startsWith("zelvora://app/")), String(scripts));
  mkdirSync(artifactsDir, { recursive: true });
  writeFileSync(join(artifactsDir, "sign-in.png"), Buffer.from(await browser.takeScreenshot(), "base64"));
});

test("every response carries the content policy and foreign origins are blocked", async () => {
  const { browser } = win;
  const header = await browser.executeAsync((done) => {
    fetch("/index.html").then((r) => done(r.headers.get("content-security-policy")), (e) => done(String(e)));
  });
  assert.match(header, /^default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' http:\/\/127\.0\.0\.1:3001 https:\/\/\S+; img-src 'self' data:;$/);

  const outcome = await browser.executeAsync((done) => {
    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
    fetch("http://127.0.0.1:9/steal").then(
      () => done({ fetched: true, violations }),
      () => setTimeout(() => done({ fetched: false, violations }), 100),
    );
  });
  assert.equal(outcome.fetched, false);
  assert.ok(outcome.violations.some((d) => d.startsWith("connect-src")), JSON.stringify(outcome));
});

test("the permission set refuses what the window may not do", async () => {
  const { browser, appData } = win;
  const cases = [
    ["plugin:fs|read_text_file", { path: join(appData, "Zelvora", "secrets", "key") }],
    ["plugin:fs|exists", { path: join(appData, "Zelvora", "repos", "..", "secrets") }],
    ["plugin:shell|execute", { program: "/bin/sh", args: ["-c", "id"] }],
    ["plugin:shell|spawn", { program: "binaries/other" }],
    ["plugin:shell|kill", { pid: 1 }],
    ["plugin:shell|stdin_write", { pid: 1, buffer: "y" }],
  ];
  for (const [command, args] of cases) {
    const response = await bridgeCall(browser, command, args);
    assert.equal(response.ok, false, command);
    assert.equal(response.error.code, "PERMISSION_DENIED", `${command}: ${JSON.stringify(response)}`);
  }
  assert.deepEqual(await bridgeCall(browser, "plugin:app|name"), { ok: true, value: "Zelvora" });
  assert.equal((await bridgeCall(browser, "no_such_command")).error.code, "UNKNOWN_COMMAND");
  const exists = await bridgeCall(browser, "plugin:fs|exists", { path: join(appData, "Zelvora") });
  assert.deepEqual(exists, { ok: true, value: false });
});

test("navigation away from the app is refused", async () => {
  const { browser } = win;
  await browser.execute(() => {
    window.location.href = "https://example.com/";
  });
  await browser.execute(() => new Promise((r) => setTimeout(r, 300)));
  assert.ok((await browser.getUrl()).startsWith("zelvora://app/"));
  await browser.$('[data-testid="login-form"]').waitForDisplayed({ timeout: 5_000 });
});

test("the window cannot be made smaller than 960x600", async () => {
  const { browser } = win;
  await browser.setWindowSize(500, 300);
  const size = await browser.execute(() => ({ w: window.innerWidth, h: window.innerHeight }));
  assert.ok(size.w >= 960 && size.h >= 600, JSON.stringify(size));
});
