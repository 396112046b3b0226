// Texts the page draws from a flow's state. The flows send catalogue keys,
// or a service's own message to show as it is.
import type { ErrorRef } from "../bridge";
import type { TranslateFn } from "../i18n/translate";

/** The text of an error reference; empty when there is none. */
export function errorText(t: TranslateFn, ref: ErrorRef | null | undefined): string {
  if (!ref) return "";
  if (typeof ref.key === "string" && ref.key) return t(ref.key);
  return typeof ref.text === "string" ? ref.text : "";
}

/** The whole percentage followed by "%", clamped to 0–100: 41.6 → "42%". */
export function percentText(value: number): string {
  const whole = Number.isFinite(value) ? Math.round(Math.min(100, Math.max(0, value))) : 0;
  return `${whole}%`;
}
