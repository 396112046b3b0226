import { useState } from "react";
import type { RestoreState } from "../../bridge";
import { errorText, percentText } from "../../flows/flow_text";
import { useFolderChoice } from "../../flows/FolderChoice";
import { useFlow } from "../../flows/use_flow";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, Field, Notice, WorkProgress } from "../../kit";
import { navigate } from "../../state/nav_store";

/** How many paths a list names; the rest are counted. */
const PATHS_SHOWN = 5;

const UNDER_WAY: readonly RestoreState["phase"][] = ["restoring", "verifying", "placing", "conflict"];

export interface RestoreSelectionProps {
  snapshotId: string;
  /** The selected entries' paths below the snapshot's root. */
  paths: string[];
  onClose: () => void;
}

/**
 * The selected entries written back into a chosen folder by the core's
 * restore flow: staged, verified against the snapshot, then placed, with the
 * question before anything in the folder is replaced.
 */
export function RestoreSelection({ snapshotId, paths, onClose }: RestoreSelectionProps) {
  const t = useT();
  const flow = useFlow("browse_restore", (to) => navigate(to));
  const s = flow.state;
  const folder = useFolderChoice(t("desktop.restore.pickerTitle"));
  const [target, setTarget] = useState<string | null>(null);
  const [localError, setLocalError] = useState("");
  const busy = s !== null && UNDER_WAY.includes(s.phase);

  const pick = async () => {
    setLocalError("");
    try {
      const chosen = await folder.choose();
      if (chosen) setTarget(chosen);
    } catch (error) {
      setLocalError(error instanceof Error ? error.message : String(error));
    }
  };
  const start = () => {
    if (!target) return setLocalError(t("desktop.restore.errorRequired"));
    setLocalError("");
    void flow.send("start", { snapshot_id: snapshotId, paths, target_dir: target });
  };
  const failure =
    s?.phase === "failed" && s.errorCode && s.error?.key === "desktop.restore.failed"
      ? t("desktop.restore.failed", { code: s.errorCode, message: s.errorDetail ?? "" })
      : errorText(t, s?.error);

  return (
    <section className="browse-restore" aria-labelledby="browse-restore-title" data-testid="browse-restore">
      <h2 id="browse-restore-title">{t("desktop.browse.restoreTitle")}</h2>
      <p>{t("desktop.browse.restoreBody", { count: String(busy && s?.paths ? s.paths.length : paths.length) })}</p>
      <div className="browse-restore__target">
        <Field id="browse-restore-target" label={t("desktop.restore.targetLabel")} readOnly value={target ?? s?.targetDir ?? ""}
          placeholder={t("desktop.restore.targetPlaceholder")} testId="browse-restore-target" title={target ?? ""} />
        <Button testId="browse-restore-pick" onClick={() => void pick()} disabled={busy}>
          {t("desktop.restore.pickFolder")}
        </Button>
      </div>
      <Alert testId="browse-restore-error">{localError || failure}</Alert>
      {s && status(s)}
      <div className="browse-restore__actions">
        {(s?.phase === "restoring" || s?.phase === "verifying") && (
          <Button testId="browse-restore-stop" onClick={() => void flow.send("cancel")} disabled={s.cancelling}>
            {t("desktop.restore.stop")}
          </Button>
        )}
        {!busy && (
          <Button testId="browse-restore-close" onClick={onClose}>
            {t("desktop.browse.restoreClose")}
          </Button>
        )}
        <Button variant="primary" testId="browse-restore-start" onClick={start} disabled={!target || busy || flow.pending || paths.length === 0}>
          {busy ? t("desktop.restore.running") : t("desktop.browse.restoreStart")}
        </Button>
      </div>
      {folder.chooser}
    </section>
  );

  function list(items: string[], total: number, testId: string) {
    return (
      <>
        <ul className="browse-paths" data-testid={testId}>
          {items.slice(0, PATHS_SHOWN).map((p) => (
            <li key={p}>{p}</li>
          ))}
        </ul>
        {total > PATHS_SHOWN && <p>{t("desktop.restore.conflictMore", { count: String(total - PATHS_SHOWN) })}</p>}
      </>
    );
  }

  function status(state: RestoreState) {
    const percent = state.progress.percent === null ? null : percentText(state.progress.percent).replace("%", "");
    if (state.phase === "restoring" || state.phase === "verifying") {
      const label = state.cancelling
        ? t("desktop.restore.cancelling")
        : state.phase === "restoring"
          ? percent === null ? t("desktop.restore.progressNoPercent") : t("desktop.restore.progress", { percent })
          : percent === null ? t("desktop.restore.verifyingNoPercent") : t("desktop.restore.verifying", { percent });
      return <WorkProgress figures={state.progress} label={label} testId="browse-restore-progress" />;
    }
    if (state.phase === "placing") return <Notice testId="browse-restore-placing">{t("desktop.restore.placing")}</Notice>;
    if (state.phase === "cancelled") return <Notice testId="browse-restore-cancelled">{t("desktop.restore.cancelled")}</Notice>;
    if (state.phase === "conflict" && state.conflict) {
      return (
        <div className="browse-box browse-box--ask" role="alertdialog" aria-labelledby="browse-conflict-title" data-testid="browse-restore-conflict">
          <h3 id="browse-conflict-title">{t("desktop.restore.conflictTitle", { count: String(state.conflict.count) })}</h3>
          <p>{t("desktop.restore.conflictBody")}</p>
          {list(state.conflict.examples, state.conflict.count, "browse-restore-conflict-paths")}
          <div className="browse-restore__actions">
            <Button testId="browse-restore-conflict-cancel" onClick={() => void flow.send("cancel")}>
              {t("desktop.restore.conflictCancel")}
            </Button>
            <Button testId="browse-restore-conflict-skip" onClick={() => void flow.send("resolve", { choice: "skip" })}>
              {t("desktop.restore.conflictSkip")}
            </Button>
            <Button testId="browse-restore-conflict-keep" onClick={() => void flow.send("resolve", { choice: "keepBoth" })}>
              {t("desktop.restore.conflictKeepBoth")}
            </Button>
            <Button variant="primary" testId="browse-restore-conflict-overwrite" onClick={() => void flow.send("resolve", { choice: "overwrite" })}>
              {t("desktop.restore.conflictOverwrite")}
            </Button>
          </div>
        </div>
      );
    }
    if (state.phase === "failed" && state.outcome && state.outcome.problems.length > 0) {
      return <div className="browse-box browse-box--bad">{list(state.outcome.problems, state.outcome.problems.length, "browse-restore-problems")}</div>;
    }
    if (state.phase !== "done" || !state.outcome) return null;
    const o = state.outcome;
    return (
      <div className="browse-box browse-box--done" role="status" data-testid="browse-restore-done">
        <p>{t("desktop.restore.done", { restored: String(o.restored), verified: String(o.verified) })}</p>
        {(o.overwritten > 0 || o.keptBoth > 0 || o.skipped > 0) && (
          <p>{t("desktop.restore.doneChoices", { overwritten: String(o.overwritten), keptBoth: String(o.keptBoth), skipped: String(o.skipped) })}</p>
        )}
        {o.problems.length > 0 && (
          <>
            <p>{t("desktop.restore.placeFailed")}</p>
            {list(o.problems, o.problems.length, "browse-restore-problems")}
          </>
        )}
      </div>
    );
  }
}
