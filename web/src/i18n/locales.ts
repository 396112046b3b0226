// The offered languages and their catalogues.
import { en } from "./locales/en";
import { tr, type LocaleTr } from "./locales/tr";
import type { Texts } from "./texts";

export type DesktopLocale = "tr" | "en";

/** Offered languages in the order the switcher lists them. */
export const DESKTOP_LOCALES: readonly DesktopLocale[] = ["tr", "en"];
export const DEFAULT_LOCALE: DesktopLocale = "tr";

/** A catalogue: the Turkish tree with any text at each leaf. */
export type DesktopMessages = Texts<LocaleTr>;

export const CATALOGUES: Record<DesktopLocale, DesktopMessages> = { tr, en };

export function isDesktopLocale(value: unknown): value is DesktopLocale {
  return typeof value === "string" && (DESKTOP_LOCALES as readonly string[]).includes(value);
}

/** Tag for date and time formatting in the active language. */
export function dateTag(locale: DesktopLocale): string {
  return locale === "tr" ? "tr-TR" : "en-US";
}

export type { LocaleTr };
