// Texts the page draws from a flow's state. The flows send catalogue keys,
// or a service's own message to show as it is.
import type { ErrorRef } from "../bridge";
import type { Translate } from "../i18n/I18nProvider";
import { isMessageKey } from "../i18n/keys";
import { wholePercent } from "../kit/ProgressBar";

/** The text of an error reference; empty when there is none. A key the catalogue lacks shows as itself. */
export function errorText(t: Translate, ref: ErrorRef | null | undefined): string {
  if (!ref) return "";
  if (typeof ref.key === "string" && ref.key) return isMessageKey(ref.key) ? t(ref.key) : ref.key;
  return typeof ref.text === "string" ? ref.text : "";
}

/** The whole percentage followed by "%", clamped to 0–100: 41.6 → "42%". */
export function percentText(value: number): string {
  return `${wholePercent(value)}%`;
}
