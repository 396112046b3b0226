// Figures as the views show them. Sizes on a 1024 base with a point as the
// decimal separator in every language; durations as minutes and seconds.

/** "1023 B", "1.0 KB", "1024.0 KB", "1.00 GB"; a text that is not a whole number is shown unchanged. */
export function formatSize(value: string | number): string {
  const text = String(value);
  if (!/^\d+$/.test(text)) return text;
  const n = Number(text);
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1024 * 1024 * 1024) return `${(n / (1024 * 1024)).toFixed(1)} MB`;
  return `${(n / (1024 * 1024 * 1024)).toFixed(2)} GB`;
}

/** "0:42", "12:05", "1:02:03". */
export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  const two = (n: number) => String(n).padStart(2, "0");
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}:${two(m)}:${two(s % 60)}` : `${m}:${two(s % 60)}`;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/**
 * How long ago (or how far ahead) an ISO time is, in the language of `tag`:
 * "şimdi", "5 dakika önce", "dün", "12 gün önce", "2 ay önce"; each unit
 * rounded, the next unit from 60 minutes, 24 hours, 60 days and 24 months.
 * A time that cannot be read comes back as written.
 */
export function relativeTime(iso: string, tag: string, now: number = Date.now()): string {
  const at = new Date(iso).getTime();
  if (Number.isNaN(at)) return iso;
  const format = new Intl.RelativeTimeFormat(tag, { numeric: "auto" });
  const ms = at - now;
  const minutes = Math.round(ms / MINUTE);
  if (minutes === 0) return format.format(0, "second");
  if (Math.abs(minutes) < 60) return format.format(minutes, "minute");
  const hours = Math.round(ms / HOUR);
  if (Math.abs(hours) < 24) return format.format(hours, "hour");
  const days = Math.round(ms / DAY);
  if (Math.abs(days) < 60) return format.format(days, "day");
  const months = Math.round(ms / (30.44 * DAY));
  if (Math.abs(months) < 24) return format.format(months, "month");
  return format.format(Math.round(ms / (365.25 * DAY)), "year");
}
