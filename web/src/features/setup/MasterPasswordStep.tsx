import { useState } from "react";
import { errorText, percentText } from "../../flows/flow_text";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, EntryCard, PasswordField, ProgressBar } from "../../kit";
import { onSubmitted, type StepProps } from "./step";

/** Marks the first field while it is shorter than this; the core decides for real. */
const HINT_MIN_LENGTH = 12;

/** The master password and its confirmation; one switch shows or hides both. */
export function MasterPasswordStep({ flow, state }: StepProps) {
  const t = useT();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [shown, setShown] = useState(false);
  const busy = state.deriving || flow.pending;

  const submit = () => {
    if (busy) return;
    void flow.send("submit_master", { password, confirmation });
  };

  return (
    <EntryCard as="form" testId="setup-master" onSubmit={onSubmitted(submit)} noValidate>
      <div>
        <h1 data-testid="setup-master-title">{t("desktop.setup.masterTitle")}</h1>
        <p>{t("desktop.setup.masterBody")}</p>
      </div>
      <PasswordField
        id="setup-master-password"
        testId="setup-master-password"
        toggleTestId="setup-master-toggle"
        label={t("desktop.setup.masterPasswordLabel")}
        autoComplete="new-password"
        required
        aria-invalid={password.length < HINT_MIN_LENGTH}
        shown={shown}
        onShownChange={setShown}
        value={password}
        onChange={(e) => setPassword(e.target.value)}
      />
      <PasswordField
        id="setup-master-confirm"
        testId="setup-master-confirm"
        label={t("desktop.setup.masterConfirmLabel")}
        autoComplete="new-password"
        required
        toggle={false}
        shown={shown}
        value={confirmation}
        onChange={(e) => setConfirmation(e.target.value)}
      />
      <Alert testId="setup-master-error">{errorText(t, state.masterError)}</Alert>
      {state.deriving && (
        <ProgressBar
          testId="setup-derive"
          label={t("desktop.setup.deriving", { percent: percentText(state.derivePercent) })}
          hint={t("desktop.setup.derivingHint")}
          percent={state.derivePercent}
        />
      )}
      <Button type="submit" variant="primary" testId="setup-master-submit" disabled={busy}>
        {t("desktop.setup.continue")}
      </Button>
    </EntryCard>
  );
}
