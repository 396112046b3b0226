// Lookup and interpolation of catalogue texts. Never throws: a key that does
// not lead to a text comes back as the key itself.

export type TranslateVars = Record<string, string | number>;
/** Lookup by any text: for tests of the lookup rules and for keys that arrive at run time. */
export type TranslateFn = (key: string, vars?: TranslateVars) => string;

type Tree = { readonly [segment: string]: Tree | string };

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

export function lookup(messages: Tree, key: string): string | undefined {
  let node: Tree | string | undefined = messages;
  for (const segment of key.split(".")) {
    if (typeof node !== "object" || node === null) return undefined;
    if (!Object.prototype.hasOwnProperty.call(node, segment)) return undefined;
    node = node[segment];
  }
  return typeof node === "string" ? node : undefined;
}

export function interpolate(template: string, vars?: TranslateVars): string {
  if (!vars) return template;
  return template.replace(PLACEHOLDER, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(vars, name) ? String(vars[name]) : whole,
  );
}

export function makeTranslate(messages: object, warn = import.meta.env.DEV): TranslateFn {
  return (key, vars) => {
    const template = lookup(messages as Tree, key);
    if (template === undefined) {
      if (warn) console.warn(`[i18n] missing key: ${key}`);
      return key;
    }
    return interpolate(template, vars);
  };
}

/** Every key of a catalogue with the placeholder names its text uses. */
export function placeholderIndex(messages: object, prefix = ""): Map<string, string[]> {
  const index = new Map<string, string[]>();
  for (const [segment, child] of Object.entries(messages as Tree)) {
    const key = prefix ? `${prefix}.${segment}` : segment;
    if (typeof child === "string") {
      const names = [...child.matchAll(PLACEHOLDER)].map((m) => m[1]!);
      index.set(key, [...new Set(names)].sort());
    } else {
      for (const [k, v] of placeholderIndex(child, key)) index.set(k, v);
    }
  }
  return index;
}
