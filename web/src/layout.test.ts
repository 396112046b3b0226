// @vitest-environment node
// The page's layout rules, checked on its sources:
// - each folder imports only the folders below it; a feature imports kit/,
//   flows/, bridge/, i18n/, state/ and platform/, never another feature;
// - `invoke` is called from a feature's queries.ts, the flow hook, the
//   plug-in wrappers, the stores and the app's start-up, never a component;
// - components hold no user-visible literal text: it comes from the catalogues.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { parseAst } from "rolldown/parseAst";
import { describe, expect, it } from "vitest";

const src = __dirname;

/** What each top folder may import, besides itself. A feature may import its own folder only. */
const ALLOWED: Record<string, readonly string[]> = {
  bridge: [],
  platform: ["bridge"],
  i18n: ["platform"],
  state: ["bridge"],
  kit: ["i18n"],
  flows: ["bridge", "i18n", "kit"],
  features: ["kit", "flows", "bridge", "i18n", "state", "platform"],
  frame: ["kit", "i18n", "state", "bridge"],
  app: ["features", "frame", "kit", "flows", "bridge", "i18n", "state", "platform"],
  test: ["app", "bridge", "i18n", "state", "kit"],
};

/** Where `invoke` may be called from. */
const INVOKE_ALLOWED = [/^features\/[^/]+\/queries\.ts$/, /^flows\/[^/]+\.ts$/, /^platform\/[^/]+\.ts$/, /^state\/[^/]+\.ts$/, /^app\/[^/]+\.ts$/, /^bridge\//];

const files = readdirSync(src, { recursive: true, withFileTypes: true })
  .filter((e) => e.isFile() && /\.(ts|tsx)$/.test(e.name))
  .map((e) => relative(src, join(e.parentPath, e.name)))
  .filter((f) => !/\.test\.tsx?$/.test(f) && !f.endsWith(".d.ts"));

const IMPORT = /(?:^|\n)\s*(?:import|export)\s[^;]*?from\s+["']([^"']+)["']|(?:^|\n)\s*import\s+["']([^"']+)["']/g;

function importsOf(file: string): string[] {
  const text = readFileSync(join(src, file), "utf8");
  return [...text.matchAll(IMPORT)].map((m) => (m[1] ?? m[2])!);
}

/** The folder a source file belongs to for the rules: "features/<name>" for a feature, else its top folder. */
function unitOf(file: string): string {
  const parts = file.split("/");
  if (parts.length === 1) return "";
  return parts[0] === "features" ? `features/${parts[1]}` : parts[0]!;
}

describe("page layout", () => {
  it("keeps every folder to the folders it may import", () => {
    expect(files.length).toBeGreaterThan(20);
    const faults: string[] = [];
    for (const file of files) {
      const unit = unitOf(file);
      if (unit === "") continue; // main.tsx wires everything
      const top = unit.split("/")[0]!;
      for (const spec of importsOf(file)) {
        if (!spec.startsWith(".")) continue; // a package
        const target = relative(src, resolve(dirname(join(src, file)), spec));
        if (target.startsWith("..")) {
          faults.push(`${file} imports ${spec}, outside the page`);
          continue;
        }
        const targetUnit = unitOf(target.includes("/") ? target : `${target}/`);
        if (targetUnit === unit) continue;
        const targetTop = targetUnit.split("/")[0]!;
        if (top === "features" && targetTop === "features") faults.push(`${file} imports another feature: ${spec}`);
        else if (!ALLOWED[top]?.includes(targetTop)) faults.push(`${file} (${top}/) may not import ${targetTop}/: ${spec}`);
      }
    }
    expect(faults).toEqual([]);
  });

  it("calls the core only from queries, flows, plug-in wrappers, stores and start-up", () => {
    const callers = files.filter((file) =>
      importsOf(file).some((spec) => /(^|\/)bridge(\/index)?$/.test(spec)) && /\binvoke\s*\(/.test(readFileSync(join(src, file), "utf8")),
    );
    expect(callers.filter((file) => !INVOKE_ALLOWED.some((rule) => rule.test(file)))).toEqual([]);
  });

  it("writes no user-visible text into a component", () => {
    const LETTER = /\p{L}/u;
    const TEXT_ATTRIBUTES = new Set(["title", "aria-label", "alt", "placeholder", "label", "ariaLabel", "hint", "subtitle"]);
    const faults: string[] = [];
    const visit = (node: unknown, file: string): void => {
      if (Array.isArray(node)) return node.forEach((n) => visit(n, file));
      if (typeof node !== "object" || node === null) return;
      const n = node as { type?: string; value?: unknown; name?: { name?: string }; expression?: { type?: string; value?: unknown } };
      if (n.type === "JSXText" && typeof n.value === "string" && LETTER.test(n.value)) faults.push(`${file}: "${n.value.trim()}"`);
      if (n.type === "JSXExpressionContainer" && n.expression?.type === "Literal" && typeof n.expression.value === "string" && LETTER.test(n.expression.value)) {
        faults.push(`${file}: {"${n.expression.value}"}`);
      }
      if (n.type === "JSXAttribute" && TEXT_ATTRIBUTES.has(String(n.name?.name))) {
        const value = n.value as { type?: string; value?: unknown } | null;
        if (value?.type === "Literal" && typeof value.value === "string" && LETTER.test(value.value)) faults.push(`${file}: ${n.name?.name}="${value.value}"`);
      }
      for (const child of Object.values(node)) if (typeof child === "object") visit(child, file);
    };
    const components = files.filter((f) => f.endsWith(".tsx"));
    expect(components.length).toBeGreaterThan(10);
    for (const file of components) visit(parseAst(readFileSync(join(src, file), "utf8"), { lang: "tsx" }, file), file);
    expect(faults).toEqual([]);
  });
});
