import { useState, type FormEvent, type ReactNode } from "react";
import { invoke, type SetupState } from "../bridge";
import { errorText, percentText } from "../flows/flow_text";
import { useFlow } from "../flows/use_flow";
import { useT } from "../i18n/I18nProvider";
import { LocaleSwitcher } from "../i18n/LocaleSwitcher";
import { Wordmark } from "../kit/Wordmark";
import { navigate } from "../nav/nav_store";
import { useAuthStore } from "../session/session_store";
import { LoginForm } from "./LoginForm";

/**
 * The first-run wizard: sign-in, master password, recovery key, repository.
 * The core's setup flow decides every step; the wizard draws its state and
 * follows its navigation ("dashboard": the root view shows the unlock view or
 * the frame, whichever the vault calls for).
 */
export function SetupWizard() {
  const { state, pending, unsupported, run } = useFlow<SetupState>("setup", () => invoke("setup_enter"), (to) => navigate(to));
  const t = useT();
  const signedIn = useAuthStore((s) => s.isAuthenticated);

  // Every step after the sign-in needs a session: without one (signed out
  // elsewhere, or a 401) the sign-in form stands in, and the core's state
  // after the next sign-in decides where the wizard goes on.
  if (!state || state.screen === "login" || !signedIn) {
    return (
      <LoginForm
        notice={errorText(t, state?.loginError)}
        afterSignIn={() => (unsupported ? navigate("dashboard") : run(() => invoke("setup_after_login")))}
      />
    );
  }
  switch (state.screen) {
    case "masterPassword":
      return <MasterPasswordStep state={state} pending={pending} run={run} />;
    case "recoveryKey":
      return <RecoveryKeyStep state={state} run={run} />;
    case "repoInit":
      return <RepoInitStep state={state} run={run} />;
    default:
      return (
        <div className="centre" data-testid="setup-done">
          <Wordmark size="xl" />
        </div>
      );
  }
}

type Run = ReturnType<typeof useFlow<SetupState>>["run"];

function StepCard({ testId, children, onSubmit }: { testId: string; children: ReactNode; onSubmit: () => void }) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <div className="centre">
      <form className="card" data-testid={testId} onSubmit={submit} noValidate>
        <div className="card__corner">
          <LocaleSwitcher />
        </div>
        <Wordmark size="lg" />
        {children}
      </form>
    </div>
  );
}

/** The thin progress block shown while a key is derived. */
export function DeriveProgress({ label, hint, percent, testId }: { label: string; hint: string; percent: number; testId: string }) {
  const shown = percentText(percent);
  return (
    <div className="derive" data-testid={testId} role="status" aria-live="polite">
      <p data-testid={`${testId}-label`}>{label}</p>
      <p className="derive__hint">{hint}</p>
      <div className="derive__bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={parseInt(shown, 10)}>
        <div className="derive__fill" style={{ width: shown }} />
      </div>
    </div>
  );
}

function MasterPasswordStep({ state, pending, run }: { state: SetupState; pending: boolean; run: Run }) {
  const t = useT();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [shown, setShown] = useState(false);
  const tooShort = password.length < 12;

  const submit = () => {
    if (state.deriving || pending) return;
    void run(() => invoke("setup_submit_master", { password, confirmation }));
  };

  return (
    <StepCard testId="setup-master" onSubmit={submit}>
      <div>
        <h1 data-testid="setup-master-title">{t("desktop.setup.masterTitle")}</h1>
        <p>{t("desktop.setup.masterBody")}</p>
      </div>
      <div className="field">
        <label htmlFor="setup-master-password">{t("desktop.setup.masterPasswordLabel")}</label>
        <div className="field__with-toggle">
          <input
            id="setup-master-password"
            data-testid="setup-master-password"
            type={shown ? "text" : "password"}
            autoComplete="new-password"
            required
            aria-invalid={tooShort}
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <button
            type="button"
            className="field__toggle"
            tabIndex={-1}
            data-testid="setup-master-toggle"
            aria-label={shown ? "Parolayı gizle" : "Parolayı göster"}
            onClick={() => setShown((s) => !s)}
          >
            {shown ? "Gizle" : "Göster"}
          </button>
        </div>
      </div>
      <div className="field">
        <label htmlFor="setup-master-confirm">{t("desktop.setup.masterConfirmLabel")}</label>
        <input
          id="setup-master-confirm"
          data-testid="setup-master-confirm"
          type={shown ? "text" : "password"}
          autoComplete="new-password"
          required
          value={confirmation}
          onChange={(e) => setConfirmation(e.target.value)}
        />
      </div>
      <p className="alert" role="alert" data-testid="setup-master-error">
        {errorText(t, state.masterError)}
      </p>
      {state.deriving && (
        <DeriveProgress
          testId="setup-derive"
          label={t("desktop.setup.deriving", { percent: percentText(state.derivePercent) })}
          hint={t("desktop.setup.derivingHint")}
          percent={state.derivePercent}
        />
      )}
      <button type="submit" className="zv-button zv-button--primary" data-testid="setup-master-submit" disabled={state.deriving || pending}>
        {t("desktop.setup.continue")}
      </button>
    </StepCard>
  );
}

function RecoveryKeyStep({ state, run }: { state: SetupState; run: Run }) {
  const t = useT();
  const [ticked, setTicked] = useState(state.acknowledged);

  const selectAll = (target: HTMLElement) => {
    const selection = window.getSelection();
    if (!selection) return;
    const range = document.createRange();
    range.selectNodeContents(target);
    selection.removeAllRanges();
    selection.addRange(range);
  };
  const submit = () => {
    if (!ticked || state.uploading) return;
    void run(() => invoke("setup_continue_recovery", { acknowledged: true }));
  };

  return (
    <StepCard testId="setup-recovery" onSubmit={submit}>
      <div>
        <h1 data-testid="setup-recovery-title">{t("desktop.setup.recoveryTitle")}</h1>
        <p>{t("desktop.setup.recoveryBody")}</p>
      </div>
      <div className="recovery-key" data-testid="setup-recovery-key" onClick={(e) => selectAll(e.currentTarget)}>
        {state.recoveryKey ?? ""}
      </div>
      <label className="check">
        <input type="checkbox" data-testid="setup-recovery-ack" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
        <span>{t("desktop.setup.recoveryAck")}</span>
      </label>
      <p className="alert" role="alert" data-testid="setup-recovery-error">
        {errorText(t, state.uploadError)}
      </p>
      <button
        type="submit"
        className="zv-button zv-button--primary"
        data-testid="setup-recovery-submit"
        disabled={!ticked || state.uploading}
      >
        {state.uploading ? t("desktop.setup.uploading") : t("desktop.setup.continue")}
      </button>
    </StepCard>
  );
}

function RepoInitStep({ state, run }: { state: SetupState; run: Run }) {
  const t = useT();
  const submit = () => {
    if (state.repoPending) return;
    void run(() => invoke("setup_init_repo"));
  };
  return (
    <StepCard testId="setup-repo" onSubmit={submit}>
      <div>
        <h1 data-testid="setup-repo-title">{t("desktop.setup.repoInitTitle")}</h1>
        <p>{t("desktop.setup.repoInitBody")}</p>
      </div>
      <p className="alert" role="alert" data-testid="setup-repo-error">
        {errorText(t, state.repoError)}
      </p>
      <button type="submit" className="zv-button zv-button--primary" data-testid="setup-repo-submit" disabled={state.repoPending}>
        {state.repoPending ? t("desktop.setup.repoInitPending") : t("desktop.setup.repoInitGo")}
      </button>
    </StepCard>
  );
}
