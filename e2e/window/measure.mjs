// Prints start-up and memory figures of the real window (not a test):
//   xvfb-run -a node e2e/window/measure.mjs [runs]
// Start-up: from asking WebKitWebDriver for a session (which launches
// zelvora-desktop) to the sign-in form being displayed. Memory: resident set
// of zelvora-desktop and its web processes, summed, once the form is shown.
import { readFileSync } from "node:fs";
import { openWindow, processGroupRss } from "./harness.mjs";

const runs = Number(process.argv[2] ?? 3);
const results = [];
for (let i = 0; i < runs; i++) {
  const t0 = performance.now();
  const win = await openWindow();
  await win.browser.$('[data-testid="login-form"]').waitForDisplayed({ timeout: 60_000 });
  const startupMs = performance.now() - t0;
  const rssKiB = processGroupRss(win.driverPid) - Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${win.driverPid}/status`, "utf8"))[1]);
  results.push({ startupMs: Math.round(startupMs), rssMiB: Math.round(rssKiB / 1024) });
  await win.stop();
}
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(JSON.stringify(results));
console.log(`start-up to sign-in form: median ${median(results.map((r) => r.startupMs))} ms over ${runs} runs`);
console.log(`resident memory of the process group: median ${median(results.map((r) => r.rssMiB))} MiB`);
