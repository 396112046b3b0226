import { useT } from "../i18n/I18nProvider";
import { dismissDesktopNotice, openDesktopNotice, useDesktopNotices } from "../state/desktop_notices";
import "./DesktopNotices.css";

/**
 * The notification area of browser mode: the core's critical notifications,
 * each until the user opens it (marked read) or dismisses it. Draws nothing
 * while the list is empty, as always in the window, where the desktop shows
 * them.
 */
export function DesktopNotices() {
  const t = useT();
  const notices = useDesktopNotices();
  if (notices.length === 0) return null;
  return (
    <section className="desktop-notices" aria-label={t("desktop.notifications.listLabel")} data-testid="desktop-notices">
      {notices.map((notice) => (
        <article key={notice.id} className="desktop-notice" role="alert" data-testid="desktop-notice">
          <button
            type="button"
            className="desktop-notice__open"
            title={t("desktop.notifications.open")}
            data-testid="desktop-notice-open"
            onClick={() => openDesktopNotice(notice.id)}
          >
            <strong className="desktop-notice__title">{notice.title}</strong>
            <span className="desktop-notice__body">{notice.body}</span>
          </button>
          <button
            type="button"
            className="desktop-notice__dismiss"
            aria-label={t("desktop.notifications.dismiss")}
            title={t("desktop.notifications.dismiss")}
            data-testid="desktop-notice-dismiss"
            onClick={() => dismissDesktopNotice(notice.id)}
          >
            ×
          </button>
        </article>
      ))}
    </section>
  );
}
