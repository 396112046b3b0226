import { useState } from "react";
import { errorText, percentText } from "../../flows/flow_text";
import { useFolderChoice } from "../../flows/FolderChoice";
import { useFlow } from "../../flows/use_flow";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, Card, Field, formatSize, Notice, ViewPage, WorkProgress, type ViewProps } from "../../kit";
import { navigate } from "../../state/nav_store";
import "./backup.css";

/** How many skipped items the view names; the rest are counted. */
const SKIPPED_SHOWN = 10;

/** A manual backup of a chosen folder, taken by the core with the engine. */
export function BackupView({ title }: ViewProps) {
  const t = useT();
  const flow = useFlow("backup", (to) => navigate(to));
  const s = flow.state;
  const folder = useFolderChoice(t("desktop.backup.pickerTitle"));
  const [source, setSource] = useState<string | null>(null);
  const [musavirId, setMusavirId] = useState("");
  const [mukellefId, setMukellefId] = useState("");
  const [year, setYear] = useState("");
  const [pickError, setPickError] = useState("");

  const busy = s?.phase === "running" || s?.phase === "registering";
  const pick = async () => {
    setPickError("");
    try {
      const chosen = await folder.choose();
      if (chosen) setSource(chosen);
    } catch (error) {
      setPickError(error instanceof Error ? error.message : String(error));
    }
  };
  const start = () =>
    void flow.send("start", {
      source: source ?? "",
      musavir_id: musavirId.trim(),
      mukellef_id: mukellefId.trim(),
      document_year: year.trim() === "" ? null : Number(year),
    });

  const shownSource = busy && s?.source ? s.source : source;
  const failure =
    s?.phase === "failed"
      ? t("desktop.backup.failed", { code: s.errorCode ?? "", message: s.errorDetail ?? "" })
      : errorText(t, s?.error);

  return (
    <ViewPage name="backup-new" title={title} subtitle={t("desktop.backup.subtitle")}>
      <Card testId="backup-form">
        <div className="backup-folder">
          <Field
            id="backup-folder"
            label={t("desktop.backup.folderLabel")}
            readOnly
            value={shownSource ?? ""}
            placeholder={t("desktop.backup.folderPlaceholder")}
            testId="backup-folder"
            title={shownSource ?? ""}
          />
          <Button testId="backup-pick" onClick={() => void pick()} disabled={busy}>
            {t("desktop.backup.pickFolder")}
          </Button>
        </div>
        <div className="backup-tags">
          <Field id="backup-musavir" label={t("desktop.backup.musavirIdLabel")} value={musavirId} disabled={busy}
            onChange={(e) => setMusavirId(e.target.value)} testId="backup-musavir" />
          <Field id="backup-mukellef" label={t("desktop.backup.mukellefIdLabel")} value={mukellefId} disabled={busy}
            onChange={(e) => setMukellefId(e.target.value)} testId="backup-mukellef" />
          <Field id="backup-year" label={t("desktop.backup.documentYearLabel")} type="number" min={1900} max={2200}
            inputMode="numeric" value={year} disabled={busy} onChange={(e) => setYear(e.target.value)} testId="backup-year" />
        </div>
        <Alert testId="backup-error">{pickError || failure}</Alert>
        {s && status(s)}
        <div className="backup-actions">
          {busy ? (
            <Button testId="backup-stop" onClick={() => void flow.send("cancel")} disabled={s?.phase !== "running" || s.cancelling}>
              {t("desktop.backup.stop")}
            </Button>
          ) : (
            <Button testId="backup-cancel" onClick={() => navigate("dashboard")}>
              {t("desktop.backup.cancel")}
            </Button>
          )}
          <Button variant="primary" testId="backup-start" onClick={start} disabled={!source || busy || flow.pending}>
            {t("desktop.backup.start")}
          </Button>
        </div>
      </Card>
      {folder.chooser}
    </ViewPage>
  );

  function status(state: NonNullable<typeof s>) {
    if (state.phase === "running") {
      const label = state.cancelling
        ? t("desktop.backup.cancelling")
        : state.progress.percent === null
          ? t("desktop.backup.running")
          : t("desktop.backup.runningPercent", { percent: percentText(state.progress.percent).replace("%", "") });
      return <WorkProgress figures={state.progress} label={label} testId="backup-progress" />;
    }
    if (state.phase === "registering") return <Notice testId="backup-registering">{t("desktop.backup.registering")}</Notice>;
    if (state.phase === "cancelled") return <Notice testId="backup-cancelled">{t("desktop.backup.cancelled")}</Notice>;
    if (state.phase !== "done" || !state.outcome) return null;
    const o = state.outcome;
    if (!o.registered) {
      return (
        <div className="backup-result backup-result--warning" data-testid="backup-unregistered">
          <Button testId="backup-register" onClick={() => void flow.send("register")}>
            {t("desktop.backup.registerRetry")}
          </Button>
        </div>
      );
    }
    if (o.skippedCount > 0) {
      return (
        <div className="backup-result backup-result--warning" role="status" data-testid="backup-warning">
          <p>{t("desktop.backup.doneWarning", { count: String(o.skippedCount) })}</p>
          <ul data-testid="backup-skipped">
            {o.skipped.slice(0, SKIPPED_SHOWN).map((item) => (
              <li key={item}>{item}</li>
            ))}
          </ul>
          {o.skippedCount > SKIPPED_SHOWN && <p>{t("desktop.backup.skippedMore", { count: String(o.skippedCount - SKIPPED_SHOWN) })}</p>}
        </div>
      );
    }
    return (
      <p className="backup-result backup-result--done" role="status" data-testid="backup-done">
        {t("desktop.backup.done", { files: String(o.files), size: formatSize(o.sizeOriginal) })}
      </p>
    );
  }
}
