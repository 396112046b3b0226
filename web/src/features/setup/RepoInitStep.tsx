import { useState } from "react";
import { errorText } from "../../flows/flow_text";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, EntryCard, offsiteArgsOf, offsiteErrorText, offsiteInputOf, OffsiteTargetFields } from "../../kit";
import { onSubmitted, type StepProps } from "./step";

/**
 * The account's repository on this device, created by the core with the
 * engine, or brought back from the account's offsite copy on a device that
 * lost its own.
 */
export function RepoInitStep({ flow, state }: StepProps) {
  const t = useT();
  const [fromOffsite, setFromOffsite] = useState(false);
  const submit = () => {
    if (state.repoPending) return;
    void flow.send("init_repo");
  };
  if (fromOffsite) return <OffsiteRestoreForm flow={flow} state={state} onBack={() => setFromOffsite(false)} />;
  return (
    <EntryCard as="form" testId="setup-repo" onSubmit={onSubmitted(submit)} noValidate>
      <div>
        <h1 data-testid="setup-repo-title">{t("desktop.setup.repoInitTitle")}</h1>
        <p>{t("desktop.setup.repoInitBody")}</p>
      </div>
      <Alert testId="setup-repo-error">{errorText(t, state.repoError)}</Alert>
      <Button type="submit" variant="primary" testId="setup-repo-submit" disabled={state.repoPending}>
        {state.repoPending ? t("desktop.setup.repoInitPending") : t("desktop.setup.repoInitGo")}
      </Button>
      <Button testId="setup-repo-offsite" disabled={state.repoPending} onClick={() => setFromOffsite(true)}>
        {t("desktop.setup.offsiteRestoreOpen")}
      </Button>
    </EntryCard>
  );
}

function OffsiteRestoreForm({ flow, state, onBack }: StepProps & { onBack: () => void }) {
  const t = useT();
  const [input, setInput] = useState(() => offsiteInputOf(null));
  const pending = state.offsitePending;
  const submit = () => {
    if (pending) return;
    void flow.send("restore_offsite", { ...offsiteArgsOf(input), secretAccessKey: input.secretAccessKey });
  };
  return (
    <EntryCard as="form" testId="setup-offsite" onSubmit={onSubmitted(submit)} noValidate>
      <div>
        <h1 data-testid="setup-offsite-title">{t("desktop.setup.offsiteRestoreTitle")}</h1>
        <p>{t("desktop.setup.offsiteRestoreBody")}</p>
      </div>
      <OffsiteTargetFields
        idPrefix="setup-offsite"
        value={input}
        onChange={setInput}
        invalidField={state.offsiteError?.field}
        disabled={pending}
      />
      <Alert testId="setup-offsite-error">
        {state.offsiteError ? offsiteErrorText(t, state.offsiteError.code) : errorText(t, state.repoError)}
      </Alert>
      <Button type="submit" variant="primary" testId="setup-offsite-submit" disabled={pending}>
        {pending ? t("desktop.setup.offsiteRestorePending") : t("desktop.setup.offsiteRestoreGo")}
      </Button>
      <Button testId="setup-offsite-back" disabled={pending} onClick={onBack}>
        {t("desktop.setup.offsiteRestoreBack")}
      </Button>
    </EntryCard>
  );
}
