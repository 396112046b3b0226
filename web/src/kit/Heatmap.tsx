import "./Heatmap.css";

export type HeatmapLevel = "0" | "1" | "2" | "3" | "4" | "warn" | "fail";

export interface HeatmapCell {
  date: string;
  level: HeatmapLevel;
  count: number;
  tooltip: string;
}

/** Cells as the core computed them, oldest first: seven per column, column after column. */
export function Heatmap({ cells, testId }: { cells: readonly HeatmapCell[]; testId?: string }) {
  return (
    <div className="zv-heatmap" data-testid={testId}>
      <div className="zv-heatmap__grid">
        {cells.map((cell) => (
          <span
            key={cell.date}
            className={`zv-heatmap__cell zv-heatmap__cell--${cell.level}`}
            title={cell.tooltip}
            data-level={cell.level}
            data-date={cell.date}
          />
        ))}
      </div>
    </div>
  );
}

/** The five swatches of levels 0 to 4, between the "less" and "more" words. */
export function HeatmapLegend({ less, more }: { less: string; more: string }) {
  return (
    <span className="zv-heatmap__legend">
      {less}
      {(["0", "1", "2", "3", "4"] as const).map((level) => (
        <span key={level} className={`zv-heatmap__cell zv-heatmap__cell--${level}`} />
      ))}
      {more}
    </span>
  );
}
