import { useState } from "react";
import { BridgeError, type JobDetail, type RunEntry } from "../../bridge";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { Button, Heatmap, HeatmapLegend, KpiTile, ViewPage, drillText, type ViewProps } from "../../kit";
import { navigate, useNavStore } from "../../state/nav_store";
import { editJobNext } from "./edit_target";
import { formatDateTime } from "./format";
import { StatusBadge, TypeBadge } from "./JobBadges";
import { useDeleteJob, useJobAction, useJobDetail, useMoreRuns } from "./queries";
import "./jobs.css";

type Action = "pause" | "resume" | "run" | "dryRun";

/** One job: figures, its year of activity, recent runs, settings and actions. */
export function JobDetailView({ title }: ViewProps) {
  const t = useT();
  const jobId = useNavStore((s) => s.selectedJobId);
  const detail = useJobDetail(jobId);
  const back = (
    <Button onClick={() => navigate("jobs")} testId="job-detail-back">
      {`← ${t("desktop.jobs.title")}`}
    </Button>
  );

  if (!jobId) {
    return (
      <ViewPage name="job-detail" title={title}>
        <p className="jobs-state">{t("desktop.jobs.view.noJob")}</p>
        <div>{back}</div>
      </ViewPage>
    );
  }
  if (detail.isLoading) {
    return (
      <ViewPage name="job-detail" title={title}>
        <p className="jobs-state">{t("desktop.jobs.view.loading")}</p>
      </ViewPage>
    );
  }
  if (!detail.data) {
    const message = detail.error instanceof Error ? detail.error.message : "";
    return (
      <ViewPage name="job-detail" title={title}>
        <p className="jobs-state jobs-state--error" data-testid="job-detail-error">
          {t("desktop.jobs.view.loadError")}
        </p>
        {message && <pre className="jobs-info">{message}</pre>}
        <div>{back}</div>
      </ViewPage>
    );
  }
  return <JobDetailBody data={detail.data} />;
}

function JobDetailBody({ data }: { data: JobDetail }) {
  const t = useT();
  const { job, figures, heatmap, history, settings, storage } = data;
  const action = useJobAction();
  const remove = useDeleteJob();
  const [message, setMessage] = useState<{ text: string; error: boolean } | null>(null);

  const act = async (kind: Action) => {
    setMessage(null);
    try {
      await action.mutateAsync({ id: job.id, action: kind });
      if (kind === "run") setMessage({ text: t("desktop.jobs.view.runQueued"), error: false });
      if (kind === "dryRun") setMessage({ text: t("desktop.jobs.view.dryRunQueued"), error: false });
    } catch (error) {
      setMessage({ text: t("desktop.jobs.view.actionError", { message: errorText(error) }), error: true });
    }
  };
  const edit = () => {
    editJobNext(job.id);
    navigate("jobs-new");
  };
  const destroy = async () => {
    if (!window.confirm(t("desktop.jobs.detail.deleteConfirm"))) return;
    try {
      await remove.mutateAsync(job.id);
      navigate("jobs");
    } catch (error) {
      setMessage({ text: t("desktop.jobs.view.deleteError", { message: errorText(error) }), error: true });
    }
  };
  const busy = action.isPending || remove.isPending;
  const { locale } = useLocale();
  const successLabel = t("desktop.jobs.runStatus.success").toLocaleLowerCase(dateTag(locale));

  return (
    <section className="zv-view" data-testid="view-job-detail">
      <nav className="jobs-crumbs">
        <button type="button" className="jobs-link" onClick={() => navigate("jobs")} data-testid="job-detail-crumb">
          {t("desktop.jobs.title")}
        </button>
        <span>/</span>
        <span>{job.name}</span>
      </nav>
      <header className="jobs-head">
        <div>
          <h1 className="jobs-head__title" data-testid="view-title">
            <TypeBadge badge={job.typeBadge} />
            {job.name}
            <StatusBadge badge={job.status} kind="status" testId="job-detail-status" />
          </h1>
          <div className="jobs-head__meta">
            {job.sourceCount != null && job.sourceCount > 0 && <span>{`📁 ${t("desktop.jobs.list.sourceCount", { count: job.sourceCount })}`}</span>}
            <span>{`🕐 ${job.schedule}`}</span>
            <span>{`🔒 ${t("desktop.jobs.view.encryption")}`}</span>
            {job.tags.length > 0 && <span>{`🏷 ${job.tags.join(", ")}`}</span>}
          </div>
        </div>
        <div className="jobs-head__actions">
          <Button onClick={() => act("run")} disabled={busy} testId="job-detail-run">{`▶ ${t("desktop.jobs.actions.runNow")}`}</Button>
          <Button onClick={() => act("dryRun")} disabled={busy} testId="job-detail-dry-run">{`🧪 ${t("desktop.jobs.actions.dryRun")}`}</Button>
          {job.paused ? (
            <Button onClick={() => act("resume")} disabled={busy} testId="job-detail-resume">{`▶ ${t("desktop.jobs.actions.resume")}`}</Button>
          ) : (
            <Button onClick={() => act("pause")} disabled={busy} testId="job-detail-pause">{`⏸ ${t("desktop.jobs.actions.pause")}`}</Button>
          )}
          <Button onClick={edit} disabled={busy} testId="job-detail-edit">{`⚙ ${t("desktop.jobs.actions.edit")}`}</Button>
          <Button className="jobs-button--danger" onClick={destroy} disabled={busy} testId="job-detail-delete">{`🗑 ${t("desktop.jobs.actions.delete")}`}</Button>
        </div>
      </header>
      {message && (
        <p className={message.error ? "jobs-message jobs-message--error" : "jobs-message"} role="status" data-testid="job-detail-message">
          {message.text}
        </p>
      )}
      <div className="jobs-kpis">
        <KpiTile label={t("desktop.jobs.detail.kpiTotalRuns")} value={String(figures.totalRuns)} testId="job-kpi-runs" />
        <KpiTile
          label={t("desktop.jobs.detail.kpiSuccessRate")}
          value={figures.successRate?.text ?? "—"}
          hint={figures.successRate ? t("desktop.jobs.view.successHint", { successes: figures.successRate.successes, total: figures.successRate.total, label: successLabel }) : "—"}
          testId="job-kpi-rate"
        />
        <KpiTile label={t("desktop.jobs.detail.kpiAvgDuration")} value={figures.avgDuration} testId="job-kpi-duration" />
        <KpiTile label={t("desktop.jobs.detail.kpiTotalSize")} value={figures.totalSize} testId="job-kpi-size" />
      </div>
      <div className="jobs-columns">
        <div className="jobs-column">
          <section className="jobs-panel" data-testid="job-heatmap">
            <h2 className="jobs-panel__title">{t("desktop.jobs.detail.heatmapTitle")}</h2>
            <span className="jobs-muted">{t("desktop.jobs.view.heatmapCaption")}</span>
            <Heatmap cells={heatmap.cells} testId="job-heatmap-grid" />
            <div className="jobs-heatmap-foot">
              <span data-testid="job-heatmap-counts">
                {t("desktop.jobs.view.heatmapCounts", { success: heatmap.successDays, warn: heatmap.warnDays, fail: heatmap.failDays })}
              </span>
              <HeatmapLegend less={t("desktop.jobs.view.legendLess")} more={t("desktop.jobs.view.legendMore")} />
            </div>
          </section>
          <RunHistory jobId={job.id} history={history} drill={data.drill} />
        </div>
        <aside className="jobs-column">
          {data.notice && (
            <div className="jobs-notice" data-testid="job-notice">
              <strong>{`⚠ ${t("desktop.jobs.view.noticeTitle")}`}</strong>
              <p>{t("desktop.jobs.view.noticeBody")}</p>
            </div>
          )}
          <Settings settings={settings} onEdit={edit} />
          <section className="jobs-panel">
            <h2 className="jobs-panel__title">{t("desktop.jobs.detail.storageTitle")}</h2>
            <div>
              {`${t("desktop.jobs.view.storageSnapshots", { count: storage.snapshots })} · `}
              <strong>{storage.totalSize}</strong>
            </div>
            <div className="jobs-bar">
              <span style={{ width: `${storage.fillPercent}%` }} />
            </div>
            <span className="jobs-muted">{t("desktop.jobs.view.storageNote")}</span>
          </section>
          <section className="jobs-panel">
            <h2 className="jobs-panel__title">{`❓ ${t("desktop.jobs.view.help.title")}`}</h2>
            <ul className="jobs-help">
              <li>{`→ ${t("desktop.jobs.view.help.howType", { type: job.type })}`}</li>
              <li>{`→ ${t("desktop.jobs.view.help.restoreFile")}`}</li>
              <li>{`→ ${t("desktop.jobs.view.help.strategy")}`}</li>
            </ul>
          </section>
        </aside>
      </div>
    </section>
  );
}

function errorText(error: unknown): string {
  return error instanceof BridgeError || error instanceof Error ? error.message : String(error);
}

function RunHistory({ jobId, history, drill }: { jobId: string; history: JobDetail["history"]; drill: JobDetail["drill"] }) {
  const t = useT();
  const [all, setAll] = useState(false);
  const more = useMoreRuns(jobId, history.fetched, all && history.total > history.fetched);
  const older = more.data?.pages.flatMap((page) => page.entries) ?? [];
  const shown = all ? [...history.entries, ...olderThanFirstPage(history, older)] : history.entries;
  return (
    <section className="jobs-panel" data-testid="job-history">
      <h2 className="jobs-panel__title">
        {t("desktop.jobs.detail.timelineTitle")}
        <small>{t("desktop.jobs.view.timelineCount", { count: history.shown })}</small>
      </h2>
      <DrillNote drill={drill} />
      {shown.length === 0 ? (
        <p className="jobs-state">{t("desktop.jobs.view.runsEmpty")}</p>
      ) : (
        <ol className="jobs-timeline">
          {shown.map((run) => (
            <RunLine key={run.id} run={run} />
          ))}
        </ol>
      )}
      {history.more && !all && (
        <Button onClick={() => setAll(true)} testId="job-history-all">
          {t("desktop.jobs.view.showAll", { count: history.fetched })}
        </Button>
      )}
      {all && more.hasNextPage && (
        <Button onClick={() => more.fetchNextPage()} disabled={more.isFetchingNextPage} testId="job-history-more">
          {more.isFetchingNextPage ? "…" : t("desktop.jobs.view.loadMore")}
        </Button>
      )}
    </section>
  );
}

/** The job's last restore drill above its runs; a failed one names the files that could not be verified. */
function DrillNote({ drill }: { drill: JobDetail["drill"] }) {
  const t = useT();
  const { locale } = useLocale();
  if (!drill) {
    return (
      <p className="jobs-drill" data-testid="job-drill" data-state="none">
        {t("desktop.jobs.drill.none")}
      </p>
    );
  }
  const hidden = drill.failureCount - drill.failures.length;
  return (
    <div className={drill.passed ? "jobs-drill jobs-drill--ok" : "jobs-drill jobs-drill--warn"} role={drill.passed ? undefined : "alert"} data-testid="job-drill" data-state={drill.passed ? "passed" : "failed"}>
      <span>{`${drill.passed ? "✓" : "⚠"} ${drillText(t, drill, dateTag(locale))}`}</span>
      {drill.failures.length > 0 && (
        <>
          <span>{t("desktop.jobs.drill.failures")}</span>
          <ul>
            {drill.failures.map((failure) => (
              <li key={failure.path}>{`${failure.path} (${failure.code})`}</li>
            ))}
            {hidden > 0 && <li>{t("desktop.jobs.drill.moreFailures", { count: hidden })}</li>}
          </ul>
        </>
      )}
    </div>
  );
}

/** "Show all": the rest of the first page the detail read, then the older pages. */
function olderThanFirstPage(history: JobDetail["history"], older: RunEntry[]): RunEntry[] {
  return [...history.rest, ...older];
}

function RunLine({ run }: { run: RunEntry }) {
  const t = useT();
  const { locale } = useLocale();
  const mark = run.status.status === "success" ? "✓ " : run.status.status === "warning" ? "⚠ " : run.status.status === "failed" ? "✗ " : "";
  return (
    <li data-testid="job-history-entry">
      <span className={`jobs-dot jobs-tone--${run.status.tone}`} />
      <div>
        <div className="jobs-muted">{`${formatDateTime(run.startedAt, locale)}${run.duration ? ` · ${run.duration}` : ""}`}</div>
        <div className="jobs-timeline__status">
          {mark}
          <StatusBadge badge={run.status} kind="runStatus" dot={false} />
          {run.uploaded && ` — ${run.uploaded}`}
        </div>
        {run.errorCode && (
          <div className="jobs-timeline__error">{`${t("desktop.jobs.view.errorCode", { code: run.errorCode })}${run.errorMessage ? ` — ${run.errorMessage}` : ""}`}</div>
        )}
      </div>
    </li>
  );
}

function Settings({ settings, onEdit }: { settings: JobDetail["settings"]; onEdit: () => void }) {
  const t = useT();
  const { locale } = useLocale();
  const rows: [string, string][] = [
    [t("desktop.jobs.view.settings.type"), settings.type],
    [t("desktop.jobs.view.settings.schedule"), settings.schedule],
    [t("desktop.jobs.view.settings.retention"), settings.retentionLatest == null ? "—" : t("desktop.jobs.view.settings.retentionValue", { count: settings.retentionLatest })],
    [t("desktop.jobs.view.settings.encryption"), t("desktop.jobs.view.settings.encryptionValue")],
    [t("desktop.jobs.view.settings.tags"), settings.tags.length ? settings.tags.join(", ") : "—"],
    [t("desktop.jobs.view.settings.nextRun"), formatDateTime(settings.nextRunAt, locale)],
    [t("desktop.jobs.view.settings.lastRun"), formatDateTime(settings.lastRunAt, locale)],
  ];
  return (
    <section className="jobs-panel" data-testid="job-settings">
      <h2 className="jobs-panel__title">{t("desktop.jobs.detail.settingsTitle")}</h2>
      <dl className="jobs-settings">
        {rows.map(([label, value]) => (
          <div key={label} style={{ display: "contents" }}>
            <dt>{label}</dt>
            <dd title={value}>{value}</dd>
          </div>
        ))}
      </dl>
      <Button onClick={onEdit} testId="job-settings-edit">{`⚙ ${t("desktop.jobs.view.settings.editAll")}`}</Button>
    </section>
  );
}
