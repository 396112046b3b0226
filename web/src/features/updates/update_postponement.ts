// "Remind me later" for the update strip: a time before which no check is
// made, in the web view's local storage. An unreadable value counts as absent;
// storage that cannot be read or written just means the strip asks again.

export const NEXT_CHECK_KEY = "zelvora:updater:next-check-at";
export const POSTPONE_MS = 24 * 60 * 60 * 1000;

/** True when a postponement still holds at `now`. */
export function checkPostponed(now: number = Date.now()): boolean {
  let stored: string | null = null;
  try {
    stored = window.localStorage.getItem(NEXT_CHECK_KEY);
  } catch {
    return false;
  }
  if (!stored) return false;
  const until = Date.parse(stored);
  return Number.isFinite(until) && until > now;
}

/** No check until a day from `now`. */
export function postponeChecks(now: number = Date.now()): void {
  try {
    window.localStorage.setItem(NEXT_CHECK_KEY, new Date(now + POSTPONE_MS).toISOString());
  } catch {
    /* ignored: the next showing of the frame checks again */
  }
}
