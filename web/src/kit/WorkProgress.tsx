import { useT } from "../i18n/I18nProvider";
import { formatDuration, formatSize } from "./format";
import { ProgressBar } from "./ProgressBar";
import "./WorkProgress.css";

/** How far a long engine run has come, as the core reports it. */
export interface WorkProgressFigures {
  percent: number | null;
  bytesDone: number | null;
  bytesTotal: number | null;
  filesDone: number | null;
  filesTotal: number | null;
  currentFile: string | null;
  secondsLeft: number | null;
}

export interface WorkProgressProps {
  figures: WorkProgressFigures;
  /** The line above the bar ("Yedek alınıyor… %42"). */
  label: string;
  testId: string;
}

/** The progress banner of a backup or a restore: bar, bytes, files, the current file and the time left. */
export function WorkProgress({ figures, label, testId }: WorkProgressProps) {
  const t = useT();
  const facts: { key: string; text: string }[] = [];
  if (figures.bytesDone !== null && figures.bytesTotal !== null) {
    facts.push({ key: "bytes", text: t("desktop.kit.progress.bytes", { done: formatSize(figures.bytesDone), total: formatSize(figures.bytesTotal) }) });
  }
  if (figures.filesDone !== null && figures.filesTotal !== null) {
    facts.push({ key: "files", text: t("desktop.kit.progress.files", { done: String(figures.filesDone), total: String(figures.filesTotal) }) });
  }
  if (figures.secondsLeft !== null) {
    facts.push({ key: "left", text: t("desktop.kit.progress.timeLeft", { time: formatDuration(figures.secondsLeft) }) });
  }
  return (
    <div className="zv-work" data-testid={testId}>
      {/* Without a percentage yet the bar shows a sliver, so it reads as started. */}
      <ProgressBar percent={figures.percent ?? 5} label={label} testId={`${testId}-bar`} />
      {facts.length > 0 && (
        <ul className="zv-work__facts">
          {facts.map((f) => (
            <li key={f.key} data-testid={`${testId}-${f.key}`}>
              {f.text}
            </li>
          ))}
        </ul>
      )}
      {figures.currentFile && (
        <p className="zv-work__current" data-testid={`${testId}-current`} title={figures.currentFile}>
          {t("desktop.kit.progress.current", { file: figures.currentFile })}
        </p>
      )}
    </div>
  );
}
