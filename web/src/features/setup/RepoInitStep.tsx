import { errorText } from "../../flows/flow_text";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, EntryCard } from "../../kit";
import { onSubmitted, type StepProps } from "./step";

/** The account's repository on this device, created by the core with the engine. */
export function RepoInitStep({ flow, state }: StepProps) {
  const t = useT();
  const submit = () => {
    if (state.repoPending) return;
    void flow.send("init_repo");
  };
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
    </EntryCard>
  );
}
