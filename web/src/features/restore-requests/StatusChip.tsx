import type { RestoreRequestStatus } from "../../bridge";
import { useT } from "../../i18n/I18nProvider";

/** The statuses in the filter's order. */
export const STATUSES: readonly RestoreRequestStatus[] = ["pending", "accepted", "rejected", "completed", "expired"];

/** A dot and the status's name: pending amber, accepted green, rejected red, completed blue, expired grey. */
export function StatusChip({ status }: { status: RestoreRequestStatus }) {
  const t = useT();
  return (
    <span className={`rr-chip rr-chip--${status}`} data-testid="rr-status">
      <span className="rr-chip__dot" aria-hidden="true" />
      {t(`desktop.restoreRequests.status.${status}`)}
    </span>
  );
}
