import { useState, type FormEvent, type ReactNode } from "react";
import { errorText, percentText } from "../../flows/flow_text";
import { useFlow } from "../../flows/use_flow";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, EntryCard, Field, Notice, ProgressBar } from "../../kit";
import { navigate } from "../../state/nav_store";
import { signOut, useAuthStore } from "../../state/session_store";
import "./unlock.css";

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
  const { state, pending, unsupported, send } = useFlow("unlock", (to) => (to === "dashboard" ? onUnlocked() : navigate(to)));

  const signOutButton = (
    <Button testId="unlock-sign-out" onClick={() => void signOut()}>
      {t("desktop.bootstrap.logout")}
    </Button>
  );
  const account = email && (
    <p className="unlock-account" data-testid="unlock-account">
      {email}
    </p>
  );
  const card = (body: ReactNode) => (
    <EntryCard testId="unlock-view" data-phase={state?.phase ?? "loading"}>
      {body}
    </EntryCard>
  );

  if (unsupported) {
    // A core without the unlock flow: nothing to verify here, only the way out.
    return card(
      <>
        <h1 data-testid="unlock-title">{t("desktop.bootstrap.title")}</h1>
        <p>{t("desktop.bootstrap.body")}</p>
        {account}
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
        <Alert testId="unlock-error">{t("desktop.bootstrap.errorServer")}</Alert>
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
    await send("submit", { password: typed });
  };
  const status = state.serverStatus;

  return card(
    <form className="unlock-form" data-testid="unlock-form" onSubmit={(e) => void submit(e)}>
      <div>
        <h1 data-testid="unlock-title">{t("desktop.bootstrap.title")}</h1>
        <p>{t("desktop.bootstrap.body")}</p>
      </div>
      {account}
      <Field
        id="unlock-password"
        testId="unlock-password"
        label={t("desktop.bootstrap.passwordLabel")}
        type="password"
        autoComplete="current-password"
        required
        disabled={disabled}
        value={password}
        onChange={(e) => setPassword(e.target.value)}
      />
      <Alert testId="unlock-error">{errorText(t, state.error)}</Alert>
      {state.serverCountdown > 0 && (
        <Notice testId="unlock-countdown">{t("desktop.bootstrap.serverCountdown", { seconds: state.serverCountdown })}</Notice>
      )}
      {state.showServerWarning && status && (
        <Notice testId="unlock-warning">
          {t("desktop.bootstrap.serverWarning", { count: status.recentFailureCount, window: status.windowMinutes })}
        </Notice>
      )}
      {deriving && (
        <ProgressBar
          testId="unlock-derive"
          label={t("desktop.bootstrap.deriving", { percent: percentText(state.derivePercent) })}
          hint={t("desktop.bootstrap.derivingHint")}
          percent={state.derivePercent}
        />
      )}
      <Button type="submit" variant="primary" testId="unlock-submit" disabled={disabled}>
        {deriving ? t("desktop.bootstrap.submitting") : t("desktop.bootstrap.submit")}
      </Button>
      {signOutButton}
    </form>,
  );
}
