import { useCallback, useState, type ReactNode } from "react";
import { LocaleSwitcher } from "../i18n/LocaleSwitcher";
import { useT } from "../i18n/I18nProvider";
import { Wordmark } from "../kit/Wordmark";
import { NAV_ITEMS, navigate, useNavigation } from "../nav/nav_store";
import { signOut, useAuthStore } from "../session/session_store";
import { HelpDrawer } from "./HelpDrawer";
import { useHelpShortcut } from "./help_shortcut";
import { RestoreRequestsBadge, useRestoreRequestsPendingCount } from "./restore_requests_badge";

/** The frame around the working views: header bar, main area, help drawer. */
export function Layout({ children }: { children: ReactNode }) {
  const t = useT();
  const { route } = useNavigation();
  const user = useAuthStore((s) => s.user);
  const account = useAuthStore((s) => s.account);
  const pending = useRestoreRequestsPendingCount();
  const [helpOpen, setHelpOpen] = useState(false);
  const toggleHelp = useCallback(() => setHelpOpen((open) => !open), []);
  useHelpShortcut(toggleHelp);

  const onSignOut = async () => {
    await signOut();
    navigate("setup");
  };

  return (
    <div className="frame" data-testid="frame">
      <header className="frame__header">
        <div data-tour="wordmark">
          <Wordmark size="sm" />
        </div>
        <nav className="frame__nav">
          {NAV_ITEMS.map((item) => (
            <button
              key={item.route}
              type="button"
              data-tour={`nav-${item.route}`}
              data-testid={`nav-${item.route}`}
              className={item.route === route ? "frame__nav-button is-active" : "frame__nav-button"}
              aria-current={item.route === route ? "page" : undefined}
              onClick={() => navigate(item.route)}
            >
              {t(item.labelKey)}
              {item.route === "restore-requests" && <RestoreRequestsBadge count={pending} />}
            </button>
          ))}
        </nav>
        <div className="frame__right">
          <LocaleSwitcher />
          <button
            type="button"
            className="frame__help"
            data-tour="help-toggle"
            data-testid="help-toggle"
            aria-label={t("desktop.nav.help")}
            title={`${t("desktop.nav.help")} (F1)`}
            onClick={toggleHelp}
          >
            ?
          </button>
          {user?.email && (
            <span className="frame__account" data-testid="account-label" title={`${user.email} · ${account ? account.account_type : "—"}`}>
              {user.email} · {account ? account.account_type : "—"}
            </span>
          )}
          <button type="button" className="zv-button" data-testid="sign-out" onClick={() => void onSignOut()}>
            {t("desktop.nav.logout")}
          </button>
        </div>
      </header>
      <main className="frame__main">{children}</main>
      <HelpDrawer open={helpOpen} onClose={() => setHelpOpen(false)} />
    </div>
  );
}
