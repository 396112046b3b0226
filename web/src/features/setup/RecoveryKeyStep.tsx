import { useState } from "react";
import { errorText } from "../../flows/flow_text";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, EntryCard } from "../../kit";
import { onSubmitted, type StepProps } from "./step";

function selectAll(target: HTMLElement) {
  const selection = window.getSelection();
  if (!selection) return;
  const range = document.createRange();
  range.selectNodeContents(target);
  selection.removeAllRanges();
  selection.addRange(range);
}

/** The recovery key, shown once; going on waits for the user's word that it is kept. */
export function RecoveryKeyStep({ flow, state }: StepProps) {
  const t = useT();
  const [ticked, setTicked] = useState(state.acknowledged);

  const submit = () => {
    if (!ticked || state.uploading) return;
    void flow.send("continue_recovery", { acknowledged: true });
  };

  return (
    <EntryCard as="form" width="medium" testId="setup-recovery" onSubmit={onSubmitted(submit)} noValidate>
      <div>
        <h1 data-testid="setup-recovery-title">{t("desktop.setup.recoveryTitle")}</h1>
        <p>{t("desktop.setup.recoveryBody")}</p>
      </div>
      <div className="setup-recovery-key" data-testid="setup-recovery-key" onClick={(e) => selectAll(e.currentTarget)}>
        {state.recoveryKey ?? ""}
      </div>
      <label className="setup-check">
        <input type="checkbox" data-testid="setup-recovery-ack" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
        <span>{t("desktop.setup.recoveryAck")}</span>
      </label>
      <Alert testId="setup-recovery-error">{errorText(t, state.uploadError)}</Alert>
      <Button type="submit" variant="primary" testId="setup-recovery-submit" disabled={!ticked || state.uploading}>
        {state.uploading ? t("desktop.setup.uploading") : t("desktop.setup.continue")}
      </Button>
    </EntryCard>
  );
}
