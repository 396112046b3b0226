import { useState, type FormEvent } from "react";
import { invoke } from "../bridge";
import { LocaleSwitcher } from "../i18n/LocaleSwitcher";
import { useT } from "../i18n/I18nProvider";
import { Wordmark } from "../kit/Wordmark";
import { useAuthStore } from "../session/session_store";
import { classifyLoginFailure } from "./login_errors";

/**
 * The wizard's first stage. `afterSignIn` runs while the form stays pending;
 * `notice` is a text the wizard puts in the alert line (its own failures).
 */
export function LoginForm({ afterSignIn, notice = "" }: { afterSignIn: () => Promise<void> | void; notice?: string }) {
  const t = useT();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [twoFaShown, setTwoFaShown] = useState(false);
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setPending(true);
    try {
      const session = await invoke("auth_login", { email, password, ...(code ? { totp_code: code } : {}) });
      useAuthStore.getState().setSession(session);
      await afterSignIn();
    } catch (failure) {
      const outcome = classifyLoginFailure(failure);
      if (outcome.kind === "twoFactor") {
        setTwoFaShown(true);
        setError(t("desktop.setup.errorTwoFa"));
      } else {
        setError(outcome.kind === "message" ? outcome.text : t("desktop.setup.errorGeneric"));
      }
    } finally {
      setPending(false);
    }
  };

  return (
    <div className="centre">
      <form className="card" data-testid="login-form" onSubmit={(e) => void onSubmit(e)}>
        <div className="card__corner">
          <LocaleSwitcher />
        </div>
        <Wordmark size="lg" />
        <div>
          <h1 data-testid="login-title">{t("desktop.setup.loginTitle")}</h1>
          <p>{t("desktop.setup.loginSubtitle")}</p>
        </div>
        <div className="field">
          <label htmlFor="login-email">{t("desktop.setup.emailLabel")}</label>
          <input
            id="login-email"
            data-testid="login-email"
            type="email"
            autoComplete="email"
            required
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
        </div>
        <div className="field">
          <label htmlFor="login-password">{t("desktop.setup.passwordLabel")}</label>
          <div className="field__with-toggle">
            <input
              id="login-password"
              data-testid="login-password"
              type={showPassword ? "text" : "password"}
              autoComplete="current-password"
              required
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
            <button
              type="button"
              className="field__toggle"
              tabIndex={-1}
              data-testid="login-password-toggle"
              aria-label={showPassword ? "Parolayı gizle" : "Parolayı göster"}
              onClick={() => setShowPassword((s) => !s)}
            >
              {showPassword ? "Gizle" : "Göster"}
            </button>
          </div>
        </div>
        {twoFaShown && (
          <div className="field">
            <label htmlFor="login-totp">{t("desktop.setup.twoFaLabel")}</label>
            <input
              id="login-totp"
              data-testid="login-totp"
              className="field__code"
              type="text"
              inputMode="numeric"
              autoComplete="one-time-code"
              required
              maxLength={6}
              pattern="[0-9]{6}"
              value={code}
              onChange={(e) => setCode(e.target.value)}
            />
          </div>
        )}
        <p className="alert" role="alert" data-testid="login-error">
          {error ?? notice}
        </p>
        <button type="submit" className="zv-button zv-button--primary" data-testid="login-submit" disabled={pending}>
          {pending ? t("desktop.setup.submitting") : t("desktop.setup.submit")}
        </button>
      </form>
    </div>
  );
}
