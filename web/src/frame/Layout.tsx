import { useCallback, useState, type ReactNode } from "react";
import { useT } from "../i18n/I18nProvider";
import type { MessageKey } from "../i18n/keys";
import { LocaleSwitcher } from "../i18n/LocaleSwitcher";
import { Button, Wordmark } from "../kit";
import { navigate, useNavigation, type Route } from "../state/nav_store";
import { signOut, useAuthStore } from "../state/session_store";
import { DesktopNotices } from "./DesktopNotices";
import { HelpDrawer } from "./HelpDrawer";
import { useHelpShortcut } from "./help_shortcut";
import { NavBadgeOf, type NavBadgeSource } from "./NavBadge";
import { OnboardingTour } from "./OnboardingTour";
import { useTourTrigger } from "./tour_trigger";
import "./Layout.css";

/** A button of the navigation bar (the route table's nav entries, in order). */
export interface NavEntry {
  route: Route;
  labelKey: MessageKey;
  badge?: NavBadgeSource;
}

export interface LayoutProps {
  nav: readonly NavEntry[];
  /** The help centre, drawn inside the help drawer. */
  help?: ReactNode;
  /** A strip above the header bar (the update strip). */
  strip?: ReactNode;
  children: ReactNode;
}

/** The first letter of an address, upper-cased the Turkish way ("i" → "İ"). */
function accountInitial(email: string | undefined): string {
  const first = Array.from(email ?? "")[0] ?? "?";
  return first.toLocaleUpperCase("tr");
}

/** The frame around the working views: update strip, header bar, main area, help drawer, onboarding tour. */
export function Layout({ nav, help, strip, children }: LayoutProps) {
  const t = useT();
  const { route } = useNavigation();
  const user = useAuthStore((s) => s.user);
  const account = useAuthStore((s) => s.account);
  const [helpOpen, setHelpOpen] = useState(false);
  const toggleHelp = useCallback(() => setHelpOpen((open) => !open), []);
  const closeHelp = useCallback(() => setHelpOpen(false), []);
  useHelpShortcut(toggleHelp);
  const tour = useTourTrigger();

  const onSignOut = async () => {
    await signOut();
    navigate("setup");
  };
  const accountLabel = user?.email ? `${user.email} · ${account ? account.account_type : "—"}` : null;

  return (
    <div className="frame" data-testid="frame">
      {strip}
      <header className="frame__header">
        <div data-tour="wordmark">
          <Wordmark size="sm" />
        </div>
        <nav className="frame__nav">
          {nav.map((item) => (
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
              {item.badge && <NavBadgeOf source={item.badge} testId={`${item.route}-badge`} />}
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
          {accountLabel && (
            <>
              <span className="frame__account" data-testid="account-label" title={accountLabel}>
                {accountLabel}
              </span>
              {/* Where the header has no room for the address: its initial, the address on hover. */}
              <span className="frame__avatar" role="img" aria-label={accountLabel} title={accountLabel}>
                {accountInitial(user?.email)}
              </span>
            </>
          )}
          <Button testId="sign-out" onClick={() => void onSignOut()}>
            {t("desktop.nav.logout")}
          </Button>
        </div>
      </header>
      <main className="frame__main">{children}</main>
      <HelpDrawer open={helpOpen} onClose={closeHelp}>
        {help}
      </HelpDrawer>
      <OnboardingTour open={tour.open} onClose={tour.close} />
      <DesktopNotices />
    </div>
  );
}
