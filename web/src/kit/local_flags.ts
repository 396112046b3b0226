// Flags the page keeps in the web view's local storage ("1" when set): the
// tour's completion, acknowledged hints. Storage that cannot be read counts
// as holding nothing; a failed write is ignored (the tour or hint then shows
// again next time).

export function readFlag(key: string): boolean {
  try {
    return window.localStorage.getItem(key) === "1";
  } catch {
    return false;
  }
}

export function writeFlag(key: string): void {
  try {
    window.localStorage.setItem(key, "1");
  } catch {
    /* ignored: the flag is a convenience */
  }
}
