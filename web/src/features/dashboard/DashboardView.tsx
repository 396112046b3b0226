import type { ReactNode } from "react";
import type { DashboardDrill, DashboardFigures, OffsiteFigure } from "../../bridge";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { Button, ContextualHint, drillText, offsiteErrorText, type ViewProps } from "../../kit";
import { navigate } from "../../state/nav_store";
import { ActivityFeed, DrillLine, Panel, StorageBreakdown, TaxCards, UpcomingList, WeekGrid } from "./DashboardParts";
import { FIXED } from "./fixed_texts";
import { useDashboardFigures } from "./queries";
import { ReportButton } from "./ReportButton";
import { TrendChart } from "./TrendChart";
import "./dashboard.css";

/** The help drawer opens as if the user pressed F1 (the frame's shortcut). */
function openHelp() {
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "F1", bubbles: true }));
}

/** The home view: the account's jobs and runs in figures, all computed by the core. */
export function DashboardView(_: ViewProps) {
  const figures = useDashboardFigures().data;
  return (
    <section className="dash" data-testid="view-dashboard">
      <header className="dash__header">
        <div>
          <h1 className="dash__title" data-testid="view-title">
            {figures?.header.title ?? "👋"}
          </h1>
          {figures && (
            <p className="dash__line" data-testid="dashboard-line">
              {figures.header.line}
            </p>
          )}
        </div>
        <div className="dash__actions">
          <ReportButton />
          <Button variant="primary" onClick={() => navigate("jobs-new")} testId="dashboard-new-job">
            {FIXED.newJob}
          </Button>
        </div>
      </header>
      {figures && <Body figures={figures} />}
    </section>
  );
}

function Body({ figures }: { figures: DashboardFigures }) {
  const t = useT();
  const { kpis, alarm } = figures;
  return (
    <>
      {figures.welcome && (
        <ContextualHint id={FIXED.welcome.id} title={FIXED.welcome.title} body={FIXED.welcome.body} actionLabel={FIXED.welcome.action} onAction={openHelp} />
      )}
      {alarm && (
        <div className="dash-alarm" role="alert" data-testid="dashboard-alarm">
          <span className="dash-alarm__sign" aria-hidden>
            ⚠
          </span>
          <div className="dash-alarm__text">
            <strong>{alarm.line}</strong>
            <span>{alarm.items}</span>
          </div>
          <Button onClick={() => navigate("jobs")} testId="dashboard-alarm-details">
            {FIXED.alarmAction}
          </Button>
        </div>
      )}
      {figures.offsite && <OffsiteLine offsite={figures.offsite} />}
      {figures.drill && !figures.drill.passed && <DrillAlarm drill={figures.drill} />}
      <div className="dash-kpis">
        <Figure sign="✅" label={t("desktop.jobs.kpis.active")} value={String(kpis.active)} stripe="green" testId="dashboard-kpi-active" />
        <Figure sign="📊" label={t("desktop.jobs.kpis.success7d")} value={kpis.success7d.value} stripe="green" testId="dashboard-kpi-success">
          <span className="dash-kpi__bar">
            <span style={{ width: `${kpis.success7d.percent ?? 0}%` }} />
          </span>
        </Figure>
        <Figure sign="⏰" label={t("desktop.jobs.kpis.nextRun")} value={kpis.nextRun.value} stripe="orange" testId="dashboard-kpi-next">
          {kpis.nextRun.hint && <span className="dash-kpi__hint">{kpis.nextRun.hint}</span>}
        </Figure>
        <Figure sign="💾" label={t("desktop.jobs.kpis.totalSize")} value={kpis.totalSize} stripe="brand" testId="dashboard-kpi-size" />
      </div>
      <div className="dash-row dash-row--trend">
        <Panel title={t("desktop.jobs.dashboard.trendTitle")} aside={figures.trend.caption} testId="dashboard-trend">
          <TrendChart trend={figures.trend} />
        </Panel>
        <Panel title={t("desktop.jobs.dashboard.nextRunsTitle")} aside={t("desktop.jobs.dashboard.nextRunsSubtitle")} testId="dashboard-upcoming">
          <UpcomingList upcoming={figures.upcoming} />
        </Panel>
      </div>
      <div className="dash-row dash-row--three">
        <Panel title={figures.grid.title} aside={figures.grid.subtitle} testId="dashboard-week">
          <WeekGrid grid={figures.grid} />
        </Panel>
        <Panel title={figures.storage.title} aside={figures.storage.total ?? undefined} testId="dashboard-storage">
          <StorageBreakdown storage={figures.storage} />
          {figures.drill && <DrillLine drill={figures.drill} />}
        </Panel>
        <Panel
          title={
            <>
              {t("desktop.jobs.dashboard.activityTitle")} <span className="dash-live">{FIXED.live}</span>
            </>
          }
          testId="dashboard-activity"
        >
          <ActivityFeed activity={figures.activity} />
        </Panel>
      </div>
      <TaxCards tax={figures.tax} />
    </>
  );
}

function Figure({ sign, label, value, stripe, testId, children }: { sign: string; label: string; value: string; stripe: "green" | "orange" | "brand"; testId: string; children?: ReactNode }) {
  return (
    <div className={`dash-kpi dash-kpi--${stripe}`} data-testid={testId}>
      <span className="dash-kpi__label">
        <span aria-hidden>{sign}</span> {label}
      </span>
      <strong className="dash-kpi__value" data-testid={`${testId}-value`}>
        {value}
      </strong>
      {children}
    </div>
  );
}

/** The offsite copy's line: a warning strip when the last copy failed, else a quiet line. */
function OffsiteLine({ offsite }: { offsite: OffsiteFigure }) {
  const t = useT();
  const { locale } = useLocale();
  const at = offsite.state === "failed" ? offsite.at : offsite.lastSuccessAt;
  const time = at && !Number.isNaN(new Date(at).getTime())
    ? new Date(at).toLocaleString(dateTag(locale), { dateStyle: "short", timeStyle: "short" })
    : null;
  if (offsite.state === "failed") {
    return (
      <div className="dash-offsite dash-offsite--warn" role="alert" data-testid="dashboard-offsite">
        <span className="dash-offsite__sign" aria-hidden>
          ☁
        </span>
        <div className="dash-offsite__text">
          <strong>{offsite.line}</strong>
          <span>
            {offsiteErrorText(t, offsite.code ?? "OFFSITE_SYNC_FAILED")}
            {time && ` · ${time}`}
          </span>
        </div>
        <Button onClick={() => navigate("settings")} testId="dashboard-offsite-settings">
          {FIXED.offsiteAction}
        </Button>
      </div>
    );
  }
  return (
    <p className={`dash-offsite dash-offsite--${offsite.tone}`} data-testid="dashboard-offsite">
      <span aria-hidden>☁ </span>
      {offsite.line}
      {time && ` · ${time}`}
    </p>
  );
}

/** A failed restore drill: a strip at the top, like the runs that need attention, with the way to the job. */
function DrillAlarm({ drill }: { drill: DashboardDrill }) {
  const t = useT();
  const { locale } = useLocale();
  return (
    <div className="dash-alarm" role="alert" data-testid="dashboard-drill-alarm">
      <span className="dash-alarm__sign" aria-hidden>
        ⚠
      </span>
      <div className="dash-alarm__text">
        <strong>{drillText(t, drill, dateTag(locale))}</strong>
        <span>{t("desktop.jobs.drill.warning", { job: drill.jobName })}</span>
      </div>
      <Button onClick={() => navigate("job-detail", { jobId: drill.jobId })} testId="dashboard-drill-job">
        {t("desktop.jobs.drill.openJob")}
      </Button>
    </div>
  );
}
