import { useT } from "../i18n/I18nProvider";
import { LocaleSwitcher } from "../i18n/LocaleSwitcher";
import { Wordmark } from "../kit/Wordmark";
import { signOut, useAuthStore } from "../session/session_store";

/**
 * The unlock view shown while the vault holds no master key. Until the
 * unlock flow lands it offers only its title and the way out: sign-out.
 */
export function AuthBootstrap({ onUnlocked: _onUnlocked }: { onUnlocked: () => void }) {
  const t = useT();
  const email = useAuthStore((s) => s.user?.email);
  return (
    <div className="centre">
      <div className="card" data-testid="unlock-view">
        <div className="card__corner">
          <LocaleSwitcher />
        </div>
        <Wordmark size="lg" />
        <h1 data-testid="unlock-title">{t("desktop.bootstrap.title")}</h1>
        <p>{t("desktop.bootstrap.body")}</p>
        {email && (
          <p className="frame__account" data-testid="unlock-account">
            {email}
          </p>
        )}
        <button type="button" className="zv-button" data-testid="unlock-sign-out" onClick={() => void signOut()}>
          {t("desktop.bootstrap.logout")}
        </button>
      </div>
    </div>
  );
}
