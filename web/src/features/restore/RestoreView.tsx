import { useState } from "react";
import { useRestoreTarget } from "../../flows/restore_target";
import { RESTORE_UNDER_WAY, RestoreStatus, restoreFailureText } from "../../flows/RestoreStatus";
import { useFlow } from "../../flows/use_flow";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { Alert, Button, Card, Field, ViewPage, type ViewProps } from "../../kit";
import { navigate } from "../../state/nav_store";
import { useRestorableSnapshots } from "./queries";
import "./restore.css";

/** A snapshot written back into a chosen folder by the core, verified, with the user deciding on conflicts. */
export function RestoreView({ title }: ViewProps) {
  const t = useT();
  const { locale } = useLocale();
  const flow = useFlow("restore", (to) => navigate(to));
  const s = flow.state;
  const snapshots = useRestorableSnapshots();
  const [snapshotId, setSnapshotId] = useState("");
  const { target, localError, setLocalError, pick, chooser } = useRestoreTarget();

  const busy = s !== null && RESTORE_UNDER_WAY.includes(s.phase);
  const rows = snapshots.data?.data ?? [];
  const day = (iso: string) => {
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? iso : d.toLocaleDateString(dateTag(locale));
  };
  const start = () => {
    if (!snapshotId || !target) return setLocalError(t("desktop.restore.errorRequired"));
    setLocalError("");
    void flow.send("start", { snapshot_id: snapshotId, target_dir: target });
  };
  const failure = restoreFailureText(t, s);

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
        {s && (
          <RestoreStatus t={t} state={s} testIdPrefix="restore" onCancel={() => void flow.send("cancel")}
            onResolve={(choice) => void flow.send("resolve", { choice })} />
        )}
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
      {chooser}
    </ViewPage>
  );
}
