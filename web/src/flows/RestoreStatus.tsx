// What a restore flow's state shows below its form: progress while the files
// are written and checked, the question before anything in the folder is
// replaced, the files that failed, and the verified result. The restore view
// and the snapshot browser's selection restore draw the same states; each
// gives its own test-id prefix ("restore", "browse-restore").
import type { RestoreState } from "../bridge";
import type { Translate } from "../i18n/I18nProvider";
import { Button, Notice, WorkProgress } from "../kit";
import { errorText, percentText } from "./flow_text";
import "./RestoreStatus.css";

/** How many paths a list names; the rest are counted. */
const PATHS_SHOWN = 5;

/** Phases in which the flow is still writing, checking or asking. */
export const RESTORE_UNDER_WAY: readonly RestoreState["phase"][] = ["restoring", "verifying", "placing", "conflict"];

export type ConflictChoice = "overwrite" | "keepBoth" | "skip";

/** The failure line of a restore state: the engine's code and message when it gave one. */
export function restoreFailureText(t: Translate, state: RestoreState | null): string {
  if (state?.phase === "failed" && state.errorCode && state.error?.key === "desktop.restore.failed") {
    return t("desktop.restore.failed", { code: state.errorCode, message: state.errorDetail ?? "" });
  }
  return errorText(t, state?.error);
}

export interface RestoreStatusProps {
  t: Translate;
  state: RestoreState;
  testIdPrefix: string;
  onCancel: () => void;
  onResolve: (choice: ConflictChoice) => void;
}

export function RestoreStatus({ t, state, testIdPrefix: p, onCancel, onResolve }: RestoreStatusProps) {
  const paths = (list: string[], total: number, testId: string) => (
    <>
      <ul className="restore-paths" data-testid={testId}>
        {list.slice(0, PATHS_SHOWN).map((path) => (
          <li key={path}>{path}</li>
        ))}
      </ul>
      {total > PATHS_SHOWN && <p>{t("desktop.restore.conflictMore", { count: String(total - PATHS_SHOWN) })}</p>}
    </>
  );

  const percent = state.progress.percent === null ? null : percentText(state.progress.percent).replace("%", "");
  if (state.phase === "restoring" || state.phase === "verifying") {
    const label = state.cancelling
      ? t("desktop.restore.cancelling")
      : state.phase === "restoring"
        ? percent === null ? t("desktop.restore.progressNoPercent") : t("desktop.restore.progress", { percent })
        : percent === null ? t("desktop.restore.verifyingNoPercent") : t("desktop.restore.verifying", { percent });
    return <WorkProgress figures={state.progress} label={label} testId={`${p}-progress`} />;
  }
  if (state.phase === "placing") return <Notice testId={`${p}-placing`}>{t("desktop.restore.placing")}</Notice>;
  if (state.phase === "cancelled") return <Notice testId={`${p}-cancelled`}>{t("desktop.restore.cancelled")}</Notice>;
  if (state.phase === "conflict" && state.conflict) {
    return (
      <div className="restore-box restore-box--ask" role="alertdialog" aria-labelledby={`${p}-conflict-title`} data-testid={`${p}-conflict`}>
        <h3 id={`${p}-conflict-title`}>{t("desktop.restore.conflictTitle", { count: String(state.conflict.count) })}</h3>
        <p>{t("desktop.restore.conflictBody")}</p>
        {paths(state.conflict.examples, state.conflict.count, `${p}-conflict-paths`)}
        <div className="restore-status__actions">
          <Button testId={`${p}-conflict-cancel`} onClick={onCancel}>
            {t("desktop.restore.conflictCancel")}
          </Button>
          <Button testId={`${p}-conflict-skip`} onClick={() => onResolve("skip")}>
            {t("desktop.restore.conflictSkip")}
          </Button>
          <Button testId={`${p}-conflict-keep`} onClick={() => onResolve("keepBoth")}>
            {t("desktop.restore.conflictKeepBoth")}
          </Button>
          <Button variant="primary" testId={`${p}-conflict-overwrite`} onClick={() => onResolve("overwrite")}>
            {t("desktop.restore.conflictOverwrite")}
          </Button>
        </div>
      </div>
    );
  }
  if (state.phase === "failed" && state.outcome && state.outcome.problems.length > 0) {
    return <div className="restore-box restore-box--bad">{paths(state.outcome.problems, state.outcome.problems.length, `${p}-problems`)}</div>;
  }
  if (state.phase !== "done" || !state.outcome) return null;
  const o = state.outcome;
  return (
    <div className="restore-box restore-box--done" role="status" data-testid={`${p}-done`}>
      <p>{t("desktop.restore.done", { restored: String(o.restored), verified: String(o.verified) })}</p>
      {(o.overwritten > 0 || o.keptBoth > 0 || o.skipped > 0) && (
        <p>{t("desktop.restore.doneChoices", { overwritten: String(o.overwritten), keptBoth: String(o.keptBoth), skipped: String(o.skipped) })}</p>
      )}
      {o.problems.length > 0 && (
        <>
          <p>{t("desktop.restore.placeFailed")}</p>
          {paths(o.problems, o.problems.length, `${p}-problems`)}
        </>
      )}
    </div>
  );
}
