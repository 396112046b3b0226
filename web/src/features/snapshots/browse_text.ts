// Texts the browser draws from the core's answers: a failure by its code, a
// date in the active language.
import { BridgeError } from "../../bridge";
import type { Translate } from "../../i18n/I18nProvider";
import { isMessageKey } from "../../i18n/keys";

/** The line for a failed browse call: the code's own text, or the general one naming the code. */
export function browseErrorText(t: Translate, error: unknown): string {
  const code = error instanceof BridgeError ? error.code : "UNKNOWN";
  const key = `desktop.browse.errors.${code}`;
  return isMessageKey(key) ? t(key) : t("desktop.browse.errors.other", { code });
}

/**
 * A time the core sent (RFC 3339) as a local date and time; the text itself
 * when it is not one. `seconds` where two backups may fall in one minute.
 */
export function localTime(iso: string, tag: string, seconds = false): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime())
    ? iso
    : d.toLocaleString(tag, { dateStyle: "short", timeStyle: seconds ? "medium" : "short" });
}

/** The folders on the way to `path` ("" is the root): [{name, path}] from the top. */
export function crumbsOf(path: string): { name: string; path: string }[] {
  if (path === "") return [];
  const names = path.split("/");
  return names.map((name, i) => ({ name, path: names.slice(0, i + 1).join("/") }));
}

/** The folder a search result lies in ("" for the root). */
export function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}
