import "./ProgressBar.css";

/** A percentage as a whole number clamped to 0–100 (NaN reads as 0). */
export function wholePercent(value: number): number {
  return Number.isFinite(value) ? Math.round(Math.min(100, Math.max(0, value))) : 0;
}

export interface ProgressBarProps {
  percent: number;
  /** Above the bar, announced politely as it changes. */
  label?: string;
  /** Below the label, in small muted type. */
  hint?: string;
  /** The block's test id; the label gets `<testId>-label`. */
  testId?: string;
}

/** A thin bar for long work (key derivation, a backup, a restore). */
export function ProgressBar({ percent, label, hint, testId }: ProgressBarProps) {
  const whole = wholePercent(percent);
  return (
    <div className="zv-progress" data-testid={testId} role="status" aria-live="polite">
      {label !== undefined && <p data-testid={testId && `${testId}-label`}>{label}</p>}
      {hint !== undefined && <p className="zv-progress__hint">{hint}</p>}
      <div className="zv-progress__bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={whole}>
        <div className="zv-progress__fill" style={{ width: `${whole}%` }} />
      </div>
    </div>
  );
}
