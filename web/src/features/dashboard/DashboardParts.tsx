// The dashboard's panels, each drawing what the core computed.
import type { ReactNode } from "react";
import type { DashboardActivity, DashboardDrill, DashboardGrid, DashboardStorage, DashboardTax, DashboardUpcoming } from "../../bridge";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { drillText } from "../../kit";
import { dateTag, type DesktopLocale } from "../../i18n/locales";

/** "HH:MM" of an ISO time in the active language. */
export function clockTime(iso: string, locale: DesktopLocale): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "—";
  return date.toLocaleTimeString(dateTag(locale), { hour: "2-digit", minute: "2-digit" });
}

export function Panel({ title, aside, children, testId, className }: { title: ReactNode; aside?: ReactNode; children: ReactNode; testId: string; className?: string }) {
  return (
    <section className={className ? `dash-panel ${className}` : "dash-panel"} data-testid={testId}>
      <header className="dash-panel__head">
        <h2>{title}</h2>
        {aside && <span className="dash-panel__aside">{aside}</span>}
      </header>
      {children}
    </section>
  );
}

export function Empty({ text }: { text: string }) {
  return <p className="dash-empty">{text}</p>;
}

export function UpcomingList({ upcoming }: { upcoming: DashboardUpcoming }) {
  const { locale } = useLocale();
  if (upcoming.rows.length === 0) return <Empty text={upcoming.empty} />;
  return (
    <ul className="dash-list">
      {upcoming.rows.map((row) => (
        <li key={row.id} className="dash-upcoming" data-testid="dashboard-upcoming-row">
          <span className={`dash-chip dash-tone--${row.badge.tone}`}>{row.badge.icon}</span>
          <span className="dash-upcoming__name">
            <strong title={row.name}>{row.name}</strong>
            <small>{row.size}</small>
          </span>
          <span className="dash-upcoming__at">{clockTime(row.at, locale)}</span>
        </li>
      ))}
    </ul>
  );
}

export function WeekGrid({ grid }: { grid: DashboardGrid }) {
  if (grid.rows.length === 0) return <Empty text={grid.empty} />;
  return (
    <>
      <div className="dash-grid" data-testid="dashboard-grid">
        {grid.rows.map((row) => (
          <div key={row.id} className="dash-grid__row">
            <span className="dash-grid__name" title={row.name}>
              {row.name}
            </span>
            <span className="dash-grid__cells">
              {row.cells.map((cell) => (
                <span key={cell.day} className={`dash-cell dash-cell--${cell.level}`} title={cell.tooltip} data-level={cell.level} />
              ))}
            </span>
          </div>
        ))}
      </div>
      <div className="dash-legend" data-testid="dashboard-grid-legend">
        <span>
          <i className="dash-dot dash-tone--emerald" /> {grid.legend.success}
        </span>
        <span>
          <i className="dash-dot dash-tone--amber" /> {grid.legend.warning}
        </span>
        <span>
          <i className="dash-dot dash-tone--red" /> {grid.legend.failed}
        </span>
      </div>
    </>
  );
}

export function StorageBreakdown({ storage }: { storage: DashboardStorage }) {
  if (storage.segments.length === 0) return <Empty text={storage.empty} />;
  return (
    <>
      <div className="dash-storage__bar" data-testid="dashboard-storage-bar">
        {storage.segments.map((segment) => (
          <span key={segment.type} style={{ width: segment.width, background: segment.colour }} title={segment.tooltip}>
            {segment.label}
          </span>
        ))}
      </div>
      <ul className="dash-list">
        {storage.list.map((entry) => (
          <li key={entry.type} className="dash-storage__entry" data-testid="dashboard-storage-entry">
            <i className="dash-dot" style={{ background: entry.colour }} />
            <span>{entry.label}</span>
            <strong>{entry.size}</strong>
          </li>
        ))}
      </ul>
    </>
  );
}

/** The newest restore drill under the stored backups it proved, and the job it belongs to. */
export function DrillLine({ drill }: { drill: DashboardDrill }) {
  const t = useT();
  const { locale } = useLocale();
  return (
    <p className={`dash-drill dash-drill--${drill.tone}`} data-testid="dashboard-drill" data-passed={String(drill.passed)}>
      <span className="dash-drill__text">
        <span aria-hidden>{drill.passed ? "✓ " : "⚠ "}</span>
        {drillText(t, drill, dateTag(locale))}
      </span>
      <small title={drill.jobName}>{drill.jobName}</small>
    </p>
  );
}

export function ActivityFeed({ activity }: { activity: DashboardActivity }) {
  const { locale } = useLocale();
  if (activity.items.length === 0) return <Empty text={activity.empty} />;
  return (
    <ul className="dash-list">
      {activity.items.map((item) => (
        <li key={item.id} className="dash-activity" data-testid="dashboard-activity-item">
          <span className="dash-activity__at">{clockTime(item.at, locale)}</span>
          <i className={`dash-dot dash-tone--${item.tone}`} />
          <span className="dash-activity__text">
            <strong>{item.name}</strong>
            {item.detail}
          </span>
        </li>
      ))}
    </ul>
  );
}

export function TaxCards({ tax }: { tax: DashboardTax }) {
  return (
    <section className="dash-tax" data-testid="dashboard-tax">
      <header className="dash-panel__head">
        <h2>{tax.title}</h2>
        <span className="dash-panel__aside">{tax.caption}</span>
      </header>
      <div className="dash-tax__cards">
        {tax.cards.map((card) => (
          <div key={card.label} className={`dash-tax__card dash-tax__card--${card.state}`} data-testid="dashboard-tax-card" data-state={card.state}>
            <strong>{card.label}</strong>
            <span className="dash-tax__date">{card.date}</span>
            <span className="dash-tax__hint">{card.hint}</span>
          </div>
        ))}
      </div>
    </section>
  );
}
