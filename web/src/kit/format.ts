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
