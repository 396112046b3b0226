// @vitest-environment node
// The core sends catalogue keys in its flows' states (errors, notices). Every
// "desktop.…" key written in the core's and the shell's sources must have a
// text in both catalogues, or the page would show the key itself.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { CATALOGUES, DESKTOP_LOCALES } from "./locales";
import { lookup } from "./translate";

const repo = resolve(__dirname, "../../..");
const KEY_LITERAL = /"(desktop(?:\.[A-Za-z0-9_]+)+)"/g;

function sources(dir: string): string[] {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && /\.(cpp|h|hpp|cc)$/.test(e.name) && !/_test\.(cpp|cc)$/.test(e.name))
    .map((e) => join(e.parentPath, e.name));
}

const sent = new Map<string, string>();
for (const file of ["core", "shell"].flatMap((dir) => sources(join(repo, dir)))) {
  for (const match of readFileSync(file, "utf8").matchAll(KEY_LITERAL)) {
    if (!sent.has(match[1]!)) sent.set(match[1]!, relative(repo, file));
  }
}

describe("keys the core sends", () => {
  it("are found in the core's sources", () => {
    // The flows send their errors as keys; none found means the scan looks in the wrong place.
    expect(sent.size).toBeGreaterThan(0);
  });

  it.each(DESKTOP_LOCALES)("each have a text in the %s catalogue", (locale) => {
    const missing = [...sent].filter(([key]) => lookup(CATALOGUES[locale], key) === undefined).map(([key, file]) => `${key} (${file})`);
    expect(missing).toEqual([]);
  });
});
