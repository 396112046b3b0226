// Real parts for the browser flows: the development service on loopback, the
// desktop program in browser mode, and Debian's Chromium driven by
// playwright-core. Every test gets fresh temporary folders.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createHmac } from "node:crypto";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const binDir = process.env.ZELVORA_BIN_DIR ?? join(repo, "build-test", "bin");
const CHROMIUM = process.env.ZELVORA_CHROMIUM ?? "/usr/bin/chromium";
const STARTUP_MS = 30_000;

// The GTK program and the service run under the sanitizers of the test
// build; leaks of outside libraries are not ours to report here.
const childEnv = { ...process.env, ASAN_OPTIONS: "detect_leaks=0", NO_COLOR: "1" };

export function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), `zelvora-${prefix}-`));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

async function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.once("error", rej);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
  });
}

async function waitForPort(port, child, what) {
  const deadline = Date.now() + STARTUP_MS;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`${what} exited with ${child.exitCode}`);
    const open = await new Promise((res) => {
      const socket = connect(port, "127.0.0.1");
      socket.once("connect", () => (socket.destroy(), res(true)));
      socket.once("error", () => res(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${what} did not listen on ${port}`);
}

function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((res) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
    child.once("exit", () => (clearTimeout(timer), res()));
    child.kill("SIGTERM");
  });
}

/** Registers an account in the service's database; gives the TOTP secret when asked for one. */
export function createAccount(db, { email, password, totp = false }) {
  const args = ["account", "create", "--db", db, "--email", email, "--password", password, "--account-type", "accountant"];
  if (totp) args.push("--totp");
  const out = execFileSync(join(binDir, "zelvora-service"), args, { env: childEnv, encoding: "utf8" });
  const secret = /^totp_secret:\s*(\S+)/m.exec(out)?.[1] ?? null;
  if (totp && !secret) throw new Error(`no TOTP secret in: ${out}`);
  return { email, password, secret };
}

/** Creates the service's demo account (a year of runs for six jobs) in its database. */
export function seedDemo(db, { email, password }) {
  execFileSync(join(binDir, "zelvora-service"), ["seed-demo", "--db", db, "--email", email, "--password", password], {
    env: childEnv,
    encoding: "utf8",
  });
  return { email, password };
}

export async function startService(db) {
  const port = await freePort();
  const child = spawn(join(binDir, "zelvora-service"), ["serve", "--db", db, "--listen", `127.0.0.1:${port}`], {
    env: childEnv,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  child.stdout.on("data", (d) => (log += d));
  child.stderr.on("data", (d) => (log += d));
  try {
    await waitForPort(port, child, "zelvora-service");
  } catch (error) {
    await stopChild(child);
    throw new Error(`${error.message}\n${log}`);
  }
  return { port, baseUrl: `http://127.0.0.1:${port}/v1`, log: () => log, stop: () => stopChild(child) };
}

/**
 * Starts the desktop program in browser mode; resolves with its URL (token
 * included). `program` runs another copy of it (an installed one).
 */
export async function startDesktop({ apiBaseUrl, appDataDir, env = {}, program = join(binDir, "zelvora-desktop") }) {
  const child = spawn(program, ["--serve-ui", "127.0.0.1:0"], {
    env: { ...childEnv, ZELVORA_API_BASE_URL: apiBaseUrl, ZELVORA_APP_DATA_DIR: appDataDir, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  child.stderr.on("data", (d) => (log += d));
  const url = await new Promise((res, rej) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      rej(new Error(`no "Zelvora UI:" line within ${STARTUP_MS} ms\n${log}`));
    }, STARTUP_MS);
    child.stdout.on("data", (d) => {
      log += d;
      const m = /Zelvora UI: (http:\/\/\S+)/.exec(log);
      if (m) (clearTimeout(timer), res(m[1]));
    });
    child.once("exit", (code) => (clearTimeout(timer), rej(new Error(`zelvora-desktop exited with ${code}\n${log}`))));
  });
  return { url, log: () => log, stop: () => stopChild(child) };
}

/**
 * Asks the core directly over the bridge, as the page does: with the launch
 * token the page keeps in its tab's session storage, in the header the bridge
 * requires. Gives the reply's text.
 */
export async function coreCall(page, command, args = {}) {
  return page.evaluate(
    async ([c, a]) => {
      const token = sessionStorage.getItem("zelvora.launchToken") ?? "";
      const reply = await fetch("/__bridge/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Zelvora-Token": token },
        body: JSON.stringify({ command: c, args: a }),
      });
      return reply.text();
    },
    [command, args],
  );
}

/**
 * A fresh Chromium profile; collects content-policy violations and page errors.
 * The first-use tour, which covers the window a moment after the frame
 * appears, is marked as seen unless a flow asks for it with `{ tour: true }`.
 */
export async function openBrowser({ tour = false } = {}) {
  const profile = tempDir("chromium");
  const context = await chromium.launchPersistentContext(profile.dir, {
    executablePath: CHROMIUM,
    headless: true,
    // A Turkish office machine: the page detects Turkish unless a choice was stored.
    locale: "tr-TR",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  if (!tour) await context.addInitScript(() => localStorage.setItem("zelvora:tour:completed", "1"));
  const problems = [];
  const page = context.pages()[0] ?? (await context.newPage());
  page.on("console", (m) => {
    if (m.type() === "error" && /Content Security Policy|Refused to/i.test(m.text())) problems.push(m.text());
  });
  page.on("pageerror", (e) => problems.push(String(e)));
  return {
    page,
    problems,
    close: async () => {
      await context.close();
      profile.remove();
    },
  };
}

/** RFC 6238 code (HMAC-SHA1, 30 s, 6 digits) for a base32 secret. */
export function totpCode(base32, now = Date.now()) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = "";
  for (const c of base32.replace(/=+$/, "").toUpperCase()) bits += alphabet.indexOf(c).toString(2).padStart(5, "0");
  const key = Buffer.from(bits.match(/.{8}/g).map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(now / 1000 / 30)));
  const mac = createHmac("sha1", key).update(counter).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const value = (mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000;
  return String(value).padStart(6, "0");
}
