import { useState, type FormEvent } from "react";
import { useT } from "../../i18n/I18nProvider";
import { Alert, Button, EntryCard, Field, PasswordField } from "../../kit";
import { classifyLoginFailure } from "./login_errors";
import { useSignIn } from "./queries";

/**
 * The wizard's first stage. `afterSignIn` runs while the form stays pending;
 * `notice` is a text the wizard puts in the alert line (its own failures).
 */
export function LoginForm({ afterSignIn, notice = "" }: { afterSignIn: () => Promise<void> | void; notice?: string }) {
  const t = useT();
  const signIn = useSignIn();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [twoFaShown, setTwoFaShown] = useState(false);
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setPending(true);
    try {
      await signIn.mutateAsync({ email, password, ...(code ? { totp_code: code } : {}) });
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
    <EntryCard as="form" testId="login-form" onSubmit={(e) => void onSubmit(e)}>
      <div>
        <h1 data-testid="login-title">{t("desktop.setup.loginTitle")}</h1>
        <p>{t("desktop.setup.loginSubtitle")}</p>
      </div>
      <Field
        id="login-email"
        testId="login-email"
        label={t("desktop.setup.emailLabel")}
        type="email"
        autoComplete="email"
        required
        value={email}
        onChange={(e) => setEmail(e.target.value)}
      />
      <PasswordField
        id="login-password"
        testId="login-password"
        toggleTestId="login-password-toggle"
        label={t("desktop.setup.passwordLabel")}
        autoComplete="current-password"
        required
        value={password}
        onChange={(e) => setPassword(e.target.value)}
      />
      {twoFaShown && (
        <Field
          id="login-totp"
          testId="login-totp"
          label={t("desktop.setup.twoFaLabel")}
          code
          type="text"
          inputMode="numeric"
          autoComplete="one-time-code"
          required
          maxLength={6}
          pattern="[0-9]{6}"
          value={code}
          onChange={(e) => setCode(e.target.value)}
        />
      )}
      <Alert testId="login-error">{error ?? notice}</Alert>
      <Button type="submit" variant="primary" testId="login-submit" disabled={pending}>
        {pending ? t("desktop.setup.submitting") : t("desktop.setup.submit")}
      </Button>
    </EntryCard>
  );
}
