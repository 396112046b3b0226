// Dates of the job views in the window's language; every other figure comes
// finished from the core.
import { dateTag, type DesktopLocale } from "../../i18n/locales";

/** A local date and time, or "—" for none. */
export function formatDateTime(iso: string | null | undefined, locale: DesktopLocale): string {
  if (!iso) return "—";
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return date.toLocaleString(dateTag(locale), { dateStyle: "short", timeStyle: "short" });
}
