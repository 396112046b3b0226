import { useState } from "react";
import type { Snapshot } from "../../bridge";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { Alert, Badge, Button, formatSize, type BadgeVariant } from "../../kit";
import { browseErrorText, localTime } from "./browse_text";
import { useBrowseDiff } from "./queries";

const CHANGE_VARIANT: Record<"added" | "removed" | "changed", BadgeVariant> = { added: "success", removed: "danger", changed: "warning" };

export interface ComparePanelProps {
  snapshot: Snapshot;
  /** Other snapshots of the same folder on the same machine. */
  others: Snapshot[];
  onClose: () => void;
}

/** What changed between two snapshots of one folder, older to newer, as the core compared them. */
export function ComparePanel({ snapshot, others, onClose }: ComparePanelProps) {
  const t = useT();
  const { locale } = useLocale();
  const [otherId, setOtherId] = useState("");
  const other = others.find((s) => s.id === otherId) ?? null;
  const [older, newer] = other === null ? [null, null] : other.completed_at <= snapshot.completed_at ? [other, snapshot] : [snapshot, other];
  const diff = useBrowseDiff(older?.kopia_snapshot_id ?? null, newer?.kopia_snapshot_id ?? null);
  // Backups of a folder can be a minute apart or less: the seconds tell them apart.
  const when = (s: Snapshot) => localTime(s.completed_at, dateTag(locale), true);

  return (
    <section className="browse-compare" aria-labelledby="browse-compare-title" data-testid="browse-compare">
      <div className="browse-compare__head">
        <h2 id="browse-compare-title">{t("desktop.browse.compareTitle")}</h2>
        <Button testId="browse-compare-close" onClick={onClose}>
          {t("desktop.browse.compareClose")}
        </Button>
      </div>
      {others.length === 0 ? (
        <p className="browse-muted" data-testid="browse-compare-none">{t("desktop.browse.compareNone")}</p>
      ) : (
        <label className="browse-compare__choice">
          <span>{t("desktop.browse.compareWith")}</span>
          <select value={otherId} onChange={(e) => setOtherId(e.target.value)} data-testid="browse-compare-select">
            <option value="">{t("desktop.browse.comparePlaceholder")}</option>
            {others.map((s) => (
              <option key={s.id} value={s.id}>
                {when(s)}
              </option>
            ))}
          </select>
        </label>
      )}
      {diff.isLoading && <p className="browse-muted">{t("desktop.browse.compareLoading")}</p>}
      {diff.isError && <Alert testId="browse-compare-error">{browseErrorText(t, diff.error)}</Alert>}
      {diff.data && older && newer && (
        <>
          <p className="browse-compare__summary" data-testid="browse-compare-summary">
            {t("desktop.browse.compareSummary", {
              from: when(older),
              to: when(newer),
              added: String(diff.data.summary.added),
              removed: String(diff.data.summary.removed),
              changed: String(diff.data.summary.changed),
            })}
          </p>
          {diff.data.total === 0 && <p className="browse-muted">{t("desktop.browse.compareSame")}</p>}
          {diff.data.truncated && <p className="browse-muted">{t("desktop.browse.compareTruncated", { count: String(diff.data.total) })}</p>}
          {diff.data.changes.length > 0 && (
            <div className="browse-table-wrap">
              <table className="browse-table browse-table--diff" data-testid="browse-compare-table">
                <thead>
                  <tr>
                    <th className="browse-change">{""}</th>
                    <th>{t("desktop.browse.headers.name")}</th>
                    <th className="browse-num">{t("desktop.browse.headers.size")}</th>
                    <th className="browse-when">{t("desktop.browse.headers.mtime")}</th>
                  </tr>
                </thead>
                <tbody>
                  {diff.data.changes.map((c) => (
                    <tr key={`${c.change}:${c.path}`} data-testid="browse-compare-row" data-change={c.change}>
                      <td className="browse-change">
                        <Badge variant={CHANGE_VARIANT[c.change]}>{t(`desktop.browse.changes.${c.change}`)}</Badge>
                      </td>
                      <td className="browse-name" title={c.path}>
                        {c.type === "dir" ? "📁 " : ""}
                        {c.path}
                      </td>
                      <td className="browse-num">
                        {c.type === "dir"
                          ? ""
                          : c.previousSize !== null
                            ? t("desktop.browse.changeSize", { before: formatSize(c.previousSize), after: formatSize(c.size) })
                            : formatSize(c.size)}
                      </td>
                      <td className="browse-when">{localTime(c.mtime, dateTag(locale))}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </>
      )}
    </section>
  );
}
