// The real desktop window under Xvfb: WebKitWebDriver (Debian's
// webkit2gtk-driver) starts zelvora-desktop --automation, and webdriverio
// drives it. Each session gets a fresh application data folder.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { remote } from "webdriverio";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const binDir = process.env.ZELVORA_BIN_DIR ?? join(repo, "build-test", "bin");
export const artifactsDir = process.env.ZELVORA_WINDOW_ARTIFACTS ?? join(repo, "build-test", "window");
const DRIVER = process.env.ZELVORA_WEBKIT_DRIVER ?? "/usr/bin/WebKitWebDriver";
const STARTUP_MS = 60_000;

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

async function waitForPort(port, child) {
  const deadline = Date.now() + STARTUP_MS;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    const open = await new Promise((res) => {
      const socket = connect(port, "127.0.0.1");
      socket.once("connect", () => (socket.destroy(), res(true)));
      socket.once("error", () => res(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((res) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
    child.once("exit", () => (clearTimeout(timer), res()));
    child.kill("SIGTERM");
  });
}

/**
 * Starts WebKitWebDriver and a session on the real window. Gives the
 * webdriverio browser, the data folder and stop().
 */
export async function openWindow({ env = {} } = {}) {
  const appData = mkdtempSync(join(tmpdir(), "zelvora-window-"));
  const port = await freePort();
  const driver = spawn(DRIVER, [`--port=${port}`], {
    env: {
      ...process.env,
      // The program runs under the sanitizers of the test build; leaks of
      // GTK and WebKit are not ours to report.
      ASAN_OPTIONS: "detect_leaks=0",
      NO_COLOR: "1",
      ZELVORA_APP_DATA_DIR: appData,
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  driver.stdout.on("data", (d) => (log += d));
  driver.stderr.on("data", (d) => (log += d));
  let browser;
  try {
    await waitForPort(port, driver);
    browser = await remote({
      hostname: "127.0.0.1",
      port,
      path: "/",
      logLevel: "error",
      connectionRetryTimeout: STARTUP_MS,
      connectionRetryCount: 0,
      capabilities: {
        "webkitgtk:browserOptions": { binary: join(binDir, "zelvora-desktop"), args: ["--automation"] },
        "wdio:enforceWebDriverClassic": true,
      },
    });
  } catch (error) {
    await stopChild(driver);
    rmSync(appData, { recursive: true, force: true });
    throw new Error(`${error.message}\n${log}`);
  }
  return {
    browser,
    appData,
    driverPid: driver.pid,
    log: () => log,
    async stop() {
      try {
        await browser.deleteSession();
      } catch {
        // the window may already be gone
      }
      await stopChild(driver);
      rmSync(appData, { recursive: true, force: true });
    },
  };
}

/**
 * One call through the window's real bridge (script message in, evaluated
 * resolve out), bypassing the page's client so refusals are seen raw.
 */
export async function bridgeCall(browser, command, args = {}) {
  // The envelope travels as text: WebDriver would read an object with an
  // "error" member as a failure of the script itself.
  const text = await browser.executeAsync(
    (cmd, callArgs, done) => {
      const id = 1_000_000_000 + Math.floor(Math.random() * 1_000_000);
      const bridge = window.__zelvoraBridge;
      const original = bridge.resolve;
      bridge.resolve = function (rid, response) {
        if (rid !== id) return original.call(bridge, rid, response);
        bridge.resolve = original;
        done(JSON.stringify(response));
      };
      window.webkit.messageHandlers.zelvora.postMessage(JSON.stringify({ id, command: cmd, args: callArgs }));
    },
    command,
    args,
  );
  return JSON.parse(text);
}

/**
 * A PNG of the window as the X server shows it (xwd, then netpbm's converters).
 * WebKitWebDriver's own screenshot needs WebKit's compositing, which the
 * window leaves off (see shell/gtk/rendering.h), so this one reads the pixels
 * the window drew. Call it after a painted frame.
 */
export function screenshot() {
  return execFileSync(
    "/bin/bash",
    ["-o", "pipefail", "-c", "xwd -silent -name Zelvora | xwdtopnm -quiet | pnmtopng -quiet"],
    { maxBuffer: 64 * 1024 * 1024 },
  );
}

/** Every process's children, by parent pid, as /proc shows them now. */
function childrenByParent() {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return children;
}

/** A process and all its descendants (the web process sits under two bwrap processes). */
export function processTree(rootPid) {
  const children = childrenByParent();
  const pids = [];
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    pids.push(pid);
    stack.push(...(children.get(pid) ?? []));
  }
  return pids;
}

/** The first descendant of `rootPid` whose command name is `name`. */
export function findDescendant(rootPid, name) {
  for (const pid of processTree(rootPid)) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, "utf8").trim() === name) return pid;
    } catch {
      // the process ended meanwhile
    }
  }
  return null;
}

/**
 * The processor time (user and system) a process and its descendants have
 * used so far, in milliseconds: a start-up figure that a busy machine stretches
 * far less than the time on the clock. Counts the processes still running.
 */
export function processGroupCpuMs(rootPid) {
  const TICKS_PER_SECOND = 100; // USER_HZ on Linux
  let ticks = 0;
  for (const pid of processTree(rootPid)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]); // utime, stime
    } catch {
      // the process ended meanwhile
    }
  }
  return (ticks * 1000) / TICKS_PER_SECOND;
}

/**
 * The proportional set size of a process and all its descendants, in KiB, and
 * each process's share. PSS divides a shared page among the processes that
 * map it, so the sum counts the libraries they share once (RSS would count
 * them once per process).
 */
export function processGroupPss(rootPid) {
  const parts = [];
  for (const pid of processTree(rootPid)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      parts.push({ pid, comm, pssKiB: Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) });
    } catch {
      // the process ended meanwhile, or is a kernel thread without mappings
    }
  }
  return { totalKiB: parts.reduce((sum, p) => sum + p.pssKiB, 0), parts };
}
