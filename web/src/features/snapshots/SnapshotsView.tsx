import { useState } from "react";
import type { Snapshot } from "../../bridge";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { Badge, Button, formatSize, ViewPage, type BadgeVariant, type ViewProps } from "../../kit";
import { BrowsePanel } from "./BrowsePanel";
import { useSnapshots } from "./queries";
import "./browse.css";
import "./snapshots.css";

const STATUS_VARIANT: Record<Snapshot["status"], BadgeVariant> = { active: "success", expired: "warning", deleted: "default" };

/** The year typed into the filter: null for none; a text that is not a whole number reads as none too. */
function yearOf(text: string): number | null {
  return /^\d+$/.test(text.trim()) ? Number(text.trim()) : null;
}

/** The account's snapshots, filtered by document year. */
export function SnapshotsView({ title }: ViewProps) {
  const t = useT();
  const { locale } = useLocale();
  const [yearText, setYearText] = useState("");
  const [browsing, setBrowsing] = useState<Snapshot | null>(null);
  const year = yearOf(yearText);
  const list = useSnapshots(year);
  const rows = list.data?.data ?? [];
  const when = (iso: string) => {
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? iso : d.toLocaleString(dateTag(locale));
  };

  const yearField = (
    <label className="snapshots-year">
      <span>{t("desktop.snapshots.yearLabel")}</span>
      <input
        type="number"
        min={2000}
        max={2200}
        inputMode="numeric"
        placeholder={t("desktop.snapshots.yearAll")}
        value={yearText}
        onChange={(e) => setYearText(e.target.value)}
        data-testid="snapshots-year"
      />
    </label>
  );

  if (browsing) {
    return (
      <ViewPage name="snapshots" title={title}>
        <BrowsePanel snapshot={browsing} snapshots={rows} onClose={() => setBrowsing(null)} />
      </ViewPage>
    );
  }

  return (
    <ViewPage name="snapshots" title={title} actions={yearField}>
      {list.isLoading && <p data-testid="snapshots-loading">{t("desktop.snapshots.loading")}</p>}
      {list.isError && (
        <p className="snapshots-error" role="alert" data-testid="snapshots-error">
          {t("desktop.snapshots.fetchError")}
        </p>
      )}
      {!list.isLoading && rows.length === 0 && (
        <div className="snapshots-empty" data-testid="snapshots-empty">
          <strong>{t("desktop.snapshots.emptyTitle")}</strong>
          <span>{t("desktop.snapshots.emptyHint")}</span>
        </div>
      )}
      {rows.length > 0 && (
        <div className="snapshots-table-wrap">
          <table className="snapshots-table" data-testid="snapshots-table">
            <thead>
              <tr>
                <th>{t("desktop.snapshots.headers.id")}</th>
                <th>{t("desktop.snapshots.headers.source")}</th>
                <th>{t("desktop.snapshots.headers.year")}</th>
                <th className="snapshots-num">{t("desktop.snapshots.headers.size")}</th>
                <th>{t("desktop.snapshots.headers.status")}</th>
                <th>{t("desktop.snapshots.headers.completedAt")}</th>
                <th className="snapshots-act" />
              </tr>
            </thead>
            <tbody>
              {rows.map((s) => (
                <tr key={s.id} data-testid="snapshots-row">
                  <td className="snapshots-id" title={s.id}>
                    {s.id}
                  </td>
                  <td className="snapshots-source" title={s.source_path}>
                    {s.source_path}
                  </td>
                  <td>{s.document_year ?? "—"}</td>
                  <td className="snapshots-num" data-testid="snapshots-size">
                    {formatSize(s.size_compressed)}
                  </td>
                  <td>
                    <Badge variant={STATUS_VARIANT[s.status]}>{s.status}</Badge>
                  </td>
                  <td>{when(s.completed_at)}</td>
                  <td className="snapshots-act">
                    <Button testId="snapshots-browse" disabled={!s.kopia_snapshot_id} onClick={() => setBrowsing(s)}
                      aria-label={t("desktop.browse.openAria", { source: s.source_path })}>
                      {t("desktop.browse.open")}
                    </Button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </ViewPage>
  );
}
