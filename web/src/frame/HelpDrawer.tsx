import { useEffect, type ReactNode } from "react";
import { useT } from "../i18n/I18nProvider";
import { Button } from "../kit";
import "./HelpDrawer.css";

/**
 * The help drawer's frame: a dimming backdrop (a click on it closes) and a
 * modal panel on the right edge with the title, the shortcut hint and the
 * close button; Escape closes it. The help centre fills it.
 */
export function HelpDrawer({ open, onClose, children }: { open: boolean; onClose: () => void; children?: ReactNode }) {
  const t = useT();
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, onClose]);
  if (!open) return null;
  return (
    <>
      <div className="help-drawer__backdrop" onClick={onClose} data-testid="help-backdrop" aria-hidden />
      <aside className="help-drawer" data-testid="help-drawer" role="dialog" aria-modal="true" aria-label={t("desktop.help.drawerTitle")}>
        <div className="help-drawer__head">
          <div>
            <h2>{t("desktop.help.drawerTitle")}</h2>
            <p>{t("desktop.help.drawerSubtitle", { shortcut: "F1" })}</p>
          </div>
          <Button aria-label={t("desktop.help.close")} onClick={onClose} testId="help-close">
            ✕
          </Button>
        </div>
        {children}
      </aside>
    </>
  );
}
