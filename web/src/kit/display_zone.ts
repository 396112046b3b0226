/** The IANA zone the page shows dates in; the core places local hours and days in it ("" when unknown). */
export function displayTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? "";
  } catch {
    return "";
  }
}
