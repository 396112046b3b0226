import { useState, type FormEvent, type ReactNode } from "react";
import { invoke, type UnlockState } from "../bridge";
import { errorText, percentText } from "../flows/flow_text";
import { useFlow } from "../flows/use_flow";
import { useT } from "../i18n/I18nProvider";
import { LocaleSwitcher } from "../i18n/LocaleSwitcher";
import { Wordmark } from "../kit/Wordmark";
import { navigate } from "../nav/nav_store";
import { signOut, useAuthStore } from "../session/session_store";
import { DeriveProgress } from "../setup/SetupWizard";

/**
 * The unlock view shown while the vault holds no master key. The core's
 * unlock flow verifies the password on this device and enforces attempt
 * limits, lockouts and the service's lock; the view draws its state. The only
 * way out other than unlocking is signing out.
 */
export function AuthBootstrap({ onUnlocked }: { onUnlocked: () => void }) {
  const t = useT();
  const email = useAuthStore((s) => s.user?.email);
  const [password, setPassword] = useState("");
  const { state, pending, unsupported, run } = useFlow<UnlockState>(
    "unlock",
    () => invoke("unlock_enter"),
    (to) => (to === "dashboard" ? onUnlocked() : navigate(to)),
    () => void invoke("unlock_leave").catch(() => {}),
  );

  const signOutButton = (
    <button type="button" className="zv-button" data-testid="unlock-sign-out" onClick={() => void signOut()}>
      {t("desktop.bootstrap.logout")}
    </button>
  );
  const card = (body: ReactNode) => (
    <div className="centre">
      <div className="card" data-testid="unlock-view" data-phase={state?.phase ?? "loading"}>
        <div className="card__corner">
          <LocaleSwitcher />
        </div>
        <Wordmark size="lg" />
        {body}
      </div>
    </div>
  );

  if (unsupported) {
    // A core without the unlock flow: nothing to verify here, only the way out.
    return card(
      <>
        <h1 data-testid="unlock-title">{t("desktop.bootstrap.title")}</h1>
        <p>{t("desktop.bootstrap.body")}</p>
        {email && (
          <p className="frame__account" data-testid="unlock-account">
            {email}
          </p>
        )}
        {signOutButton}
      </>,
    );
  }
  if (!state || state.phase === "loading") {
    return card(
      <p role="status" aria-live="polite" data-testid="unlock-loading">
        {t("desktop.bootstrap.loadingSession")}
      </p>,
    );
  }
  if (state.phase === "serverError") {
    return card(
      <>
        <h1 data-testid="unlock-title">{t("desktop.bootstrap.title")}</h1>
        <p className="alert" role="alert" data-testid="unlock-error">
          {t("desktop.bootstrap.errorServer")}
        </p>
        {signOutButton}
      </>,
    );
  }

  const deriving = state.phase === "deriving";
  const disabled = state.formDisabled || deriving || state.phase === "lockout" || pending;
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (disabled || !password) return;
    const typed = password;
    // The field empties as the attempt leaves: it is empty whenever the
    // attempt's outcome is drawn, and a success leaves the view anyway.
    setPassword("");
    await run(() => invoke("unlock_submit", { password: typed }));
  };
  const status = state.serverStatus;

  return card(
    <form className="unlock-form" data-testid="unlock-form" onSubmit={(e) => void submit(e)}>
      <div>
        <h1 data-testid="unlock-title">{t("desktop.bootstrap.title")}</h1>
        <p>{t("desktop.bootstrap.body")}</p>
      </div>
      {email && (
        <p className="frame__account" data-testid="unlock-account">
          {email}
        </p>
      )}
      <div className="field">
        <label htmlFor="unlock-password">{t("desktop.bootstrap.passwordLabel")}</label>
        <input
          id="unlock-password"
          data-testid="unlock-password"
          type="password"
          autoComplete="current-password"
          required
          disabled={disabled}
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
      </div>
      <p className="alert" role="alert" data-testid="unlock-error">
        {errorText(t, state.error)}
      </p>
      {state.serverCountdown > 0 && (
        <p className="notice" data-testid="unlock-countdown">
          {t("desktop.bootstrap.serverCountdown", { seconds: state.serverCountdown })}
        </p>
      )}
      {state.showServerWarning && status && (
        <p className="notice" data-testid="unlock-warning">
          {t("desktop.bootstrap.serverWarning", { count: status.recentFailureCount, window: status.windowMinutes })}
        </p>
      )}
      {deriving && (
        <DeriveProgress
          testId="unlock-derive"
          label={t("desktop.bootstrap.deriving", { percent: percentText(state.derivePercent) })}
          hint={t("desktop.bootstrap.derivingHint")}
          percent={state.derivePercent}
        />
      )}
      <button type="submit" className="zv-button zv-button--primary" data-testid="unlock-submit" disabled={disabled}>
        {deriving ? t("desktop.bootstrap.submitting") : t("desktop.bootstrap.submit")}
      </button>
      {signOutButton}
    </form>,
  );
}
