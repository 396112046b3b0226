import "./KpiTile.css";

export interface KpiTileProps {
  label: string;
  value: string;
  /** A line under the value (a percentage, a job's name). */
  hint?: string;
  testId?: string;
}

/** One figure of a view's summary row: label, value, optional hint. */
export function KpiTile({ label, value, hint, testId }: KpiTileProps) {
  return (
    <div className="zv-kpi" data-testid={testId}>
      <div className="zv-kpi__label">{label}</div>
      <div className="zv-kpi__value" data-testid={testId && `${testId}-value`}>
        {value}
      </div>
      {hint && (
        <div className="zv-kpi__hint" data-testid={testId && `${testId}-hint`}>
          {hint}
        </div>
      )}
    </div>
  );
}
