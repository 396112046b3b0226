import type { StatusBadge as StatusBadgeData, TypeBadge as TypeBadgeData } from "../../bridge";
import { useT } from "../../i18n/I18nProvider";
import { isMessageKey } from "../../i18n/keys";

/** A job type's icon on its colour. */
export function TypeBadge({ badge }: { badge: TypeBadgeData }) {
  return <span className={`jobs-type-badge jobs-tone--${badge.tone}`}>{badge.icon}</span>;
}

/** "● " and a job's or a run's status; a status without a text of its own shows as written. */
export function StatusBadge({ badge, kind, dot = true, testId }: { badge: StatusBadgeData; kind: "status" | "runStatus"; dot?: boolean; testId?: string }) {
  const t = useT();
  const key = `desktop.jobs.${kind}.${badge.status}`;
  const label = badge.labelled && isMessageKey(key) ? t(key) : badge.status;
  return (
    <span className={`jobs-status jobs-tone--${badge.tone}`} data-testid={testId} data-status={badge.status}>
      {dot && "● "}
      {label}
    </span>
  );
}
