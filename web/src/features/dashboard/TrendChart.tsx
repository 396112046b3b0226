import type { DashboardTrend } from "../../bridge";

const ORANGE = "#f97316";

/** The 30-day chart in its own 600 × 180 units, scaled to the panel's width: success bars and the mean-duration line. */
export function TrendChart({ trend }: { trend: DashboardTrend }) {
  const { chart } = trend;
  return (
    <figure className="dash-trend">
      <svg viewBox={`0 0 ${chart.width} ${chart.height}`} className="dash-trend__svg" role="img" aria-label={trend.caption} data-testid="dashboard-trend-chart">
        <line x1={chart.left} y1={chart.top} x2={chart.left} y2={chart.baseline} className="dash-trend__axis" />
        <text x={chart.left - 6} y={chart.top + 4} textAnchor="end" className="dash-trend__tick">
          {chart.countScale}
        </text>
        <text x={chart.left - 6} y={chart.baseline} textAnchor="end" className="dash-trend__tick">
          0
        </text>
        {chart.bars.map((bar, i) => (
          <rect key={i} x={bar.x} y={bar.y} width={bar.width} height={bar.height} className="dash-trend__bar" data-testid="dashboard-trend-bar" data-count={trend.buckets[i]?.count}>
            <title>{bar.tooltip}</title>
          </rect>
        ))}
        <polyline points={chart.line.map((p) => `${p.x},${p.y}`).join(" ")} fill="none" stroke={ORANGE} strokeWidth={2} strokeLinejoin="round" />
      </svg>
      <figcaption className="dash-legend">
        <span>
          <i className="dash-legend__square" /> {trend.legend.bars}
        </span>
        <span>
          <i className="dash-legend__dash" /> {trend.legend.line}
        </span>
      </figcaption>
    </figure>
  );
}
