import { useState } from "react";
import type { RestoreState } from "../../bridge";
import { errorText, percentText } from "../../flows/flow_text";
import { useFolderChoice } from "../../flows/FolderChoice";
import { useFlow } from "../../flows/use_flow";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { Alert, Button, Card, Field, Notice, ViewPage, WorkProgress, type ViewProps } from "../../kit";
import { navigate } from "../../state/nav_store";
import { useRestorableSnapshots } from "./queries";
import "./restore.css";

/** How many paths a list in the view names; the rest are counted. */
const PATHS_SHOWN = 5;

/** A snapshot written back into a chosen folder by the core, verified, with the user deciding on conflicts. */
export function RestoreView({ title }: ViewProps) {
  const t = useT();
  const { locale } = useLocale();
  const flow = useFlow("restore", (to) => navigate(to));
  const s = flow.state;
  const snapshots = useRestorableSnapshots();
  const folder = useFolderChoice(t("desktop.restore.pickerTitle"));
  const [snapshotId, setSnapshotId] = useState("");
  const [target, setTarget] = useState<string | null>(null);
  const [localError, setLocalError] = useState("");

  const busy = s !== null && ["restoring", "verifying", "placing", "conflict"].includes(s.phase);
  const rows = snapshots.data?.data ?? [];
  const day = (iso: string) => {
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? iso : d.toLocaleDateString(dateTag(locale));
  };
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
    if (!snapshotId || !target) return setLocalError(t("desktop.restore.errorRequired"));
    setLocalError("");
    void flow.send("start", { snapshot_id: snapshotId, target_dir: target });
  };
  const failure =
    s?.phase === "failed" && s.errorCode && s.error?.key === "desktop.restore.failed"
      ? t("desktop.restore.failed", { code: s.errorCode, message: s.errorDetail ?? "" })
      : errorText(t, s?.error);

  return (
    <ViewPage name="restore" title={title} subtitle={t("desktop.restore.subtitle")}>
      <Card testId="restore-form">
        <label className="restore-select" htmlFor="restore-snapshot">
          <span>{t("desktop.restore.selectLabel")}</span>
        </label>
        {snapshots.isLoading ? (
          <p data-testid="restore-loading">{t("desktop.restore.loading")}</p>
        ) : rows.length === 0 ? (
          <p data-testid="restore-empty">{t("desktop.restore.empty")}</p>
        ) : (
          <select id="restore-snapshot" className="restore-snapshot" data-testid="restore-snapshot" value={snapshotId}
            disabled={busy} onChange={(e) => setSnapshotId(e.target.value)}>
            <option value="">{t("desktop.restore.selectPlaceholder")}</option>
            {rows.map((r) => (
              <option key={r.id} value={r.kopia_snapshot_id}>
                {`${r.source_path} · ${day(r.completed_at)}`}
              </option>
            ))}
          </select>
        )}
        <div className="restore-target">
          <Field id="restore-target" label={t("desktop.restore.targetLabel")} readOnly value={target ?? ""}
            placeholder={t("desktop.restore.targetPlaceholder")} testId="restore-target" title={target ?? ""} />
          <Button testId="restore-pick" onClick={() => void pick()} disabled={busy}>
            {t("desktop.restore.pickFolder")}
          </Button>
        </div>
        <Alert testId="restore-error">{localError || failure}</Alert>
        {s && status(s)}
        <div className="restore-actions">
          {(s?.phase === "restoring" || s?.phase === "verifying") && (
            <Button testId="restore-stop" onClick={() => void flow.send("cancel")} disabled={s.cancelling}>
              {t("desktop.restore.stop")}
            </Button>
          )}
          <Button variant="primary" testId="restore-start" onClick={start} disabled={!snapshotId || !target || busy || flow.pending}>
            {busy ? t("desktop.restore.running") : t("desktop.restore.start")}
          </Button>
        </div>
      </Card>
      {folder.chooser}
    </ViewPage>
  );

  function paths(list: string[], total: number, testId: string) {
    return (
      <>
        <ul className="restore-paths" data-testid={testId}>
          {list.slice(0, PATHS_SHOWN).map((p) => (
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
      return <WorkProgress figures={state.progress} label={label} testId="restore-progress" />;
    }
    if (state.phase === "placing") return <Notice testId="restore-placing">{t("desktop.restore.placing")}</Notice>;
    if (state.phase === "cancelled") return <Notice testId="restore-cancelled">{t("desktop.restore.cancelled")}</Notice>;
    if (state.phase === "conflict" && state.conflict) {
      return (
        <div className="restore-box restore-box--ask" role="alertdialog" aria-labelledby="restore-conflict-title" data-testid="restore-conflict">
          <h2 id="restore-conflict-title">{t("desktop.restore.conflictTitle", { count: String(state.conflict.count) })}</h2>
          <p>{t("desktop.restore.conflictBody")}</p>
          {paths(state.conflict.examples, state.conflict.count, "restore-conflict-paths")}
          <div className="restore-actions">
            <Button testId="restore-conflict-cancel" onClick={() => void flow.send("cancel")}>
              {t("desktop.restore.conflictCancel")}
            </Button>
            <Button testId="restore-conflict-skip" onClick={() => void flow.send("resolve", { choice: "skip" })}>
              {t("desktop.restore.conflictSkip")}
            </Button>
            <Button testId="restore-conflict-keep" onClick={() => void flow.send("resolve", { choice: "keepBoth" })}>
              {t("desktop.restore.conflictKeepBoth")}
            </Button>
            <Button variant="primary" testId="restore-conflict-overwrite" onClick={() => void flow.send("resolve", { choice: "overwrite" })}>
              {t("desktop.restore.conflictOverwrite")}
            </Button>
          </div>
        </div>
      );
    }
    if (state.phase === "failed" && state.outcome && state.outcome.problems.length > 0) {
      return <div className="restore-box restore-box--bad">{paths(state.outcome.problems, state.outcome.problems.length, "restore-problems")}</div>;
    }
    if (state.phase !== "done" || !state.outcome) return null;
    const o = state.outcome;
    return (
      <div className="restore-box restore-box--done" role="status" data-testid="restore-done">
        <p>{t("desktop.restore.done", { restored: String(o.restored), verified: String(o.verified) })}</p>
        {(o.overwritten > 0 || o.keptBoth > 0 || o.skipped > 0) && (
          <p>{t("desktop.restore.doneChoices", { overwritten: String(o.overwritten), keptBoth: String(o.keptBoth), skipped: String(o.skipped) })}</p>
        )}
        {o.problems.length > 0 && (
          <>
            <p>{t("desktop.restore.placeFailed")}</p>
            {paths(o.problems, o.problems.length, "restore-problems")}
          </>
        )}
      </div>
    );
  }
}
