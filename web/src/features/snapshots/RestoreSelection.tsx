import { useRestoreTarget } from "../../flows/restore_target";
import { RESTORE_UNDER_WAY, RestoreStatus, restoreFailureText } from "../../flows/RestoreStatus";
import { useFlow } from "../../flows/use_flow";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, Field } from "../../kit";
import { navigate } from "../../state/nav_store";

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
  const { target, localError, setLocalError, pick, chooser } = useRestoreTarget();
  const busy = s !== null && RESTORE_UNDER_WAY.includes(s.phase);

  const start = () => {
    if (!target) return setLocalError(t("desktop.restore.errorRequired"));
    setLocalError("");
    void flow.send("start", { snapshot_id: snapshotId, paths, target_dir: target });
  };
  const failure = restoreFailureText(t, s);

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
      {s && (
        <RestoreStatus t={t} state={s} testIdPrefix="browse-restore" onCancel={() => void flow.send("cancel")}
          onResolve={(choice) => void flow.send("resolve", { choice })} />
      )}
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
      {chooser}
    </section>
  );
}
