// Catalogue keys as a type: every path of the Turkish catalogue that ends in
// a text. A view's `t("desktop.…")` with a misspelt key fails the type check.
import { tr } from "./locales/tr";
import { placeholderIndex } from "./translate";

type Leaves<T, P extends string> = {
  [K in keyof T & string]: T[K] extends string ? `${P}${K}` : Leaves<T[K], `${P}${K}.`>;
}[keyof T & string];

export type MessageKey = Leaves<typeof tr, "">;

const KNOWN = new Set<string>(placeholderIndex(tr).keys());

/** Whether a text that arrived at run time (a flow's error key) is a catalogue key. */
export function isMessageKey(key: string): key is MessageKey {
  return KNOWN.has(key);
}
