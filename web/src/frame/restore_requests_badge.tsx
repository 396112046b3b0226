import { Badge } from "../kit/Badge";
import { useT } from "../i18n/I18nProvider";

/** The badge text for a pending count: none at 0, the count, or "99+". */
export function pendingBadgeText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 99 ? "99+" : String(count);
}

/**
 * Pending restore requests of the signed-in account. The count arrives with
 * the restore-request commands of the core; until then there is none.
 */
export function useRestoreRequestsPendingCount(): number {
  return 0;
}

export function RestoreRequestsBadge({ count }: { count: number }) {
  const t = useT();
  const text = pendingBadgeText(count);
  if (text === null) return null;
  return (
    <Badge
      variant="warning"
      liveStatus
      ariaLabel={t("desktop.restoreRequests.nav.badgeAriaLabel", { count: text })}
      data-testid="restore-requests-badge"
    >
      {text}
    </Badge>
  );
}
