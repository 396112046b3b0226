import { useState } from "react";
import type { JobList } from "../../bridge";
import { useLocale, useT } from "../../i18n/I18nProvider";
import type { MessageKey } from "../../i18n/keys";
import { Button, KpiTile, ViewPage, type ViewProps } from "../../kit";
import { navigate } from "../../state/nav_store";
import { formatDateTime } from "./format";
import { StatusBadge, TypeBadge } from "./JobBadges";
import { EMPTY_FILTERS, useJobAction, useJobList, type JobFilters } from "./queries";
import { SavedViewChoice } from "./SavedViewChoice";
import "./jobs.css";

const TYPE_CHOICES = ["folder", "database", "logo", "mikro", "eta", "netsis", "imap", "pst", "system"] as const;
const STATUS_CHOICES = ["active", "paused", "error", "draft"] as const;

/** The list of backup jobs: summary cards, filters with saved views, the table. */
export function JobsView({ title }: ViewProps) {
  const t = useT();
  const [filters, setFilters] = useState<JobFilters>(EMPTY_FILTERS);
  const list = useJobList(filters);
  const rows = list.data?.rows ?? [];
  const pause = useJobAction();
  const [pausing, setPausing] = useState(false);

  const pauseAll = async () => {
    setPausing(true);
    try {
      for (const row of rows) if (row.status.status === "active") await pause.mutateAsync({ id: row.id, action: "pause" });
    } catch {
      /* the list shows what was paused; the rest stay as they were */
    } finally {
      setPausing(false);
    }
  };

  return (
    <ViewPage
      name="jobs"
      title={title}
      subtitle={t("desktop.jobs.subtitle")}
      actions={
        <>
          <Button onClick={pauseAll} disabled={pausing || !rows.some((r) => r.status.status === "active")} testId="jobs-pause-all">
            {pausing ? "…" : `⏸ ${t("desktop.jobs.pauseAll")}`}
          </Button>
          <Button variant="primary" onClick={() => navigate("jobs-new")} testId="jobs-new">
            {t("desktop.jobs.newButton")}
          </Button>
        </>
      }
    >
      {rows.length > 0 && (
        <div className="jobs-banner" data-testid="jobs-banner">
          <span aria-hidden>💡</span>
          <div>
            <strong>{t("desktop.jobs.banner.title")}</strong>
            <p>{t("desktop.jobs.banner.body")}</p>
          </div>
        </div>
      )}
      <SummaryCards summary={list.data?.summary} shown={rows.length > 0} />
      <FilterBar filters={filters} onFilters={setFilters} />
      {list.isLoading && <p className="jobs-state">{t("desktop.jobs.list.loading")}</p>}
      {list.isError && (
        <p className="jobs-state jobs-state--error" data-testid="jobs-error">
          {t("desktop.jobs.list.loadError")}
        </p>
      )}
      {!list.isLoading && rows.length === 0 && (
        <div className="jobs-empty" data-testid="jobs-empty">
          <div className="jobs-empty__icon" aria-hidden>
            💾
          </div>
          <strong>{t("desktop.jobs.empty.title")}</strong>
          <p>{t("desktop.jobs.empty.body")}</p>
          <Button variant="primary" onClick={() => navigate("jobs-new")} testId="jobs-empty-cta">
            {t("desktop.jobs.empty.cta")}
          </Button>
        </div>
      )}
      {rows.length > 0 && <JobTable rows={rows} />}
    </ViewPage>
  );
}

function SummaryCards({ summary, shown }: { summary: JobList["summary"] | undefined; shown: boolean }) {
  const t = useT();
  const { locale } = useLocale();
  const successLabel = t("desktop.jobs.kpis.success7d");
  return (
    <div className="jobs-kpis">
      <KpiTile label={t("desktop.jobs.kpis.active")} value={String(summary?.active ?? 0)} testId="jobs-kpi-active" />
      <KpiTile
        label={successLabel}
        value={summary?.success.text ?? "—"}
        hint={shown && summary?.success.percent != null ? t("desktop.jobs.list.percentHint", { percent: summary.success.percent, label: successLabel }) : undefined}
        testId="jobs-kpi-success"
      />
      <KpiTile
        label={t("desktop.jobs.kpis.nextRun")}
        value={summary?.nextRun ? formatDateTime(summary.nextRun.at, locale) : "—"}
        hint={summary?.nextRun?.jobName}
        testId="jobs-kpi-next"
      />
      <KpiTile label={t("desktop.jobs.kpis.totalSize")} value={summary?.totalSize ?? "0 B"} testId="jobs-kpi-size" />
    </div>
  );
}

function FilterBar({ filters, onFilters }: { filters: JobFilters; onFilters: (next: JobFilters) => void }) {
  const t = useT();
  return (
    <div className="jobs-filters">
      <input
        className="jobs-filter jobs-filter--search"
        type="search"
        value={filters.search}
        placeholder={`🔍 ${t("desktop.jobs.filters.searchPlaceholder")}`}
        onChange={(e) => onFilters({ ...filters, search: e.target.value })}
        data-testid="jobs-search"
      />
      <select className="jobs-filter" value={filters.type} onChange={(e) => onFilters({ ...filters, type: e.target.value })} data-testid="jobs-type-filter">
        <option value="">{t("desktop.jobs.filters.allTypes")}</option>
        {TYPE_CHOICES.map((type) => (
          <option key={type} value={type}>
            {t(`desktop.jobs.list.types.${type}` as MessageKey)}
          </option>
        ))}
      </select>
      <select className="jobs-filter" value={filters.status} onChange={(e) => onFilters({ ...filters, status: e.target.value })} data-testid="jobs-status-filter">
        <option value="">{t("desktop.jobs.filters.allStatuses")}</option>
        {STATUS_CHOICES.map((status) => (
          <option key={status} value={status}>
            {t(`desktop.jobs.status.${status}` as MessageKey)}
          </option>
        ))}
      </select>
      <SavedViewChoice filters={filters} onFilters={onFilters} />
    </div>
  );
}

function JobTable({ rows }: { rows: JobList["rows"] }) {
  const t = useT();
  const { locale } = useLocale();
  return (
    <div className="jobs-table-wrap">
      <table className="jobs-table" data-testid="jobs-table">
        <thead>
          <tr>
            <th>{t("desktop.jobs.table.name")}</th>
            <th>{t("desktop.jobs.table.type")}</th>
            <th>{t("desktop.jobs.table.schedule")}</th>
            <th>{t("desktop.jobs.table.lastRun")}</th>
            <th>{t("desktop.jobs.table.status")}</th>
            <th className="jobs-table__size">{t("desktop.jobs.table.size")}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.id} onClick={() => navigate("job-detail", { jobId: row.id })} data-testid="jobs-row" data-job-id={row.id}>
              <td>
                <strong className="jobs-table__name">{row.name}</strong>
                <div className="jobs-muted">{row.sourceCount == null ? "—" : t("desktop.jobs.list.sourceCount", { count: row.sourceCount })}</div>
              </td>
              <td>
                <span className="jobs-type">
                  <TypeBadge badge={row.typeBadge} />
                  {row.typeLabel}
                </span>
              </td>
              <td className="jobs-table__schedule">{row.schedule}</td>
              <td>
                {row.lastRunAt ? (
                  <>
                    <div className="jobs-nowrap">{formatDateTime(row.lastRunAt, locale)}</div>
                    {row.lastRunStatus && <StatusBadge badge={row.lastRunStatus} kind="runStatus" dot={false} />}
                  </>
                ) : (
                  "—"
                )}
              </td>
              <td>
                <StatusBadge badge={row.status} kind="status" testId="jobs-row-status" />
              </td>
              <td className="jobs-table__size">{row.size}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
