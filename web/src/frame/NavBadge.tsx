import type { MessageKey } from "../i18n/keys";
import { useT } from "../i18n/I18nProvider";
import { Badge } from "../kit";

/** The badge text for a count: none at 0, the count, or "99+". */
export function badgeText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 99 ? "99+" : String(count);
}

export interface NavBadgeSource {
  /** The count to show; a hook, so the entry's query can keep it fresh. */
  useCount: () => number;
  /** The badge's accessible name, with "{count}" replaced by the badge text. */
  ariaLabelKey: MessageKey;
}

/** A count beside a navigation label, announced politely as it changes. */
export function NavBadge({ count, ariaLabelKey, testId }: { count: number; ariaLabelKey: MessageKey; testId: string }) {
  const t = useT();
  const text = badgeText(count);
  if (text === null) return null;
  return (
    <Badge variant="warning" liveStatus ariaLabel={t(ariaLabelKey, { count: text })} data-testid={testId}>
      {text}
    </Badge>
  );
}

/** Reads the entry's count and draws its badge. */
export function NavBadgeOf({ source, testId }: { source: NavBadgeSource; testId: string }) {
  return <NavBadge count={source.useCount()} ariaLabelKey={source.ariaLabelKey} testId={testId} />;
}
