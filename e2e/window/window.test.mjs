// The desktop window itself: embedded page, content policy, permission set,
// minimum size and icon, on the real zelvora-desktop under Xvfb.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { artifactsDir, bridgeCall, openWindow, screenshot } from "./harness.mjs";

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
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
  writeFileSync(join(artifactsDir, "sign-in.png"), screenshot());
});

test("every response carries the content policy and foreign origins are blocked", async () => {
  const { browser } = win;
  const header = await browser.executeAsync((done) => {
    fetch("/index.html").then((r) => done(r.headers.get("content-security-policy")), (e) => done(String(e)));
  });
  assert.match(header, /^default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' http:\/\/127\.0\.0\.1:3001 https:\/\/\S+; img-src 'self' data:;$/);

  // Done once the fetch has settled and the violation has been reported; the
  // deadline only ends a wait for a report that never comes.
  const outcome = await browser.executeAsync((done) => {
    const violations = [];
    let fetched = null;
    const finish = () => fetched !== null && violations.length > 0 && done({ fetched, violations });
    document.addEventListener("securitypolicyviolation", (e) => {
      violations.push(e.violatedDirective);
      finish();
    });
    fetch("http://127.0.0.1:9/steal").then(
      () => ((fetched = true), finish()),
      () => ((fetched = false), finish()),
    );
    setTimeout(() => done({ fetched, violations }), 10_000);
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
  // The barrier: the page asks for the foreign address, then, in a later
  // task, sends a bridge call. The window decides the navigation before it
  // reads the call and sends the page its decision before the call's answer
  // (one ordered channel each way), and a navigation the window lets through
  // starts unloading the page (beforeunload) as the decision arrives. So when
  // the answer is back, a navigation let through has shown itself.
  const outcome = await browser.executeAsync((done) => {
    let leaving = false;
    window.addEventListener("beforeunload", () => (leaving = true));
    window.addEventListener("pagehide", () => (leaving = true));
    window.location.href = "https://example.com/";
    setTimeout(() => {
      const id = 2_000_000_000;
      const bridge = window.__zelvoraBridge;
      const original = bridge.resolve;
      bridge.resolve = function (rid, response) {
        if (rid !== id) return original.call(bridge, rid, response);
        bridge.resolve = original;
        done({ href: window.location.href, leaving });
      };
      window.webkit.messageHandlers.zelvora.postMessage(JSON.stringify({ id, command: "app_info", args: {} }));
    }, 0);
  });
  assert.equal(outcome.leaving, false, "the page never started to unload");
  assert.ok(outcome.href.startsWith("zelvora://app/"), outcome.href);
  assert.ok((await browser.getUrl()).startsWith("zelvora://app/"));
  await browser.$('[data-testid="login-form"]').waitForDisplayed({ timeout: 5_000 });
});

test("the window cannot be made smaller than 960x600", async () => {
  const { browser } = win;
  const inner = () => browser.execute(() => ({ w: window.innerWidth, h: window.innerHeight }));
  // A size the window can take first, so the next change is visible.
  await browser.setWindowSize(1000, 650);
  await browser.waitUntil(async () => {
    const { w, h } = await inner();
    return w !== 1100 || h !== 720;
  }, { timeout: 10_000, timeoutMsg: "the window never left its start size" });
  const before = await inner();
  // Too small: the resize lands at the minimum, never below it.
  await browser.setWindowSize(500, 300);
  await browser.waitUntil(async () => {
    const { w, h } = await inner();
    return w !== before.w || h !== before.h;
  }, { timeout: 10_000, timeoutMsg: `the window kept ${JSON.stringify(before)} after asking for 500x300` });
  const size = await inner();
  assert.ok(size.w >= 960 && size.h >= 600, JSON.stringify(size));
});

test("the window carries the program's icon", async () => {
  // GTK sets the X window's icon (_NET_WM_ICON) from the icon theme's
  // com.zelvora.desktop, which the build puts in share/icons beside bin/.
  const { browser } = win;
  let out = "";
  await browser.waitUntil(
    async () => {
      try {
        out = execFileSync("xprop", ["-name", "Zelvora", "_NET_WM_ICON"], { encoding: "utf8" });
      } catch (error) {
        out = String(error);
      }
      return /Icon \((\d+) x \1\)/.test(out);
    },
    { timeout: 10_000, timeoutMsg: "no icon on the window" },
  );
  assert.match(out, /Icon \((32|48|64|128) x \1\)/, out.slice(0, 200));
});
