import type { ReactNode } from "react";
import { useT } from "../i18n/I18nProvider";
import { Button } from "../kit";
import "./HelpDrawer.css";

/** The help drawer's frame: title, shortcut hint, close; the help centre fills it. */
export function HelpDrawer({ open, onClose, children }: { open: boolean; onClose: () => void; children?: ReactNode }) {
  const t = useT();
  if (!open) return null;
  return (
    <aside className="help-drawer" data-testid="help-drawer" aria-label={t("desktop.help.drawerTitle")}>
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
  );
}
