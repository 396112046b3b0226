import { useT } from "../i18n/I18nProvider";

/** The help drawer's frame; its articles and search come with the help centre. */
export function HelpDrawer({ open, onClose }: { open: boolean; onClose: () => void }) {
  const t = useT();
  if (!open) return null;
  return (
    <aside className="help-drawer" data-testid="help-drawer" aria-label={t("desktop.help.drawerTitle")}>
      <div className="help-drawer__head">
        <div>
          <h2>{t("desktop.help.drawerTitle")}</h2>
          <p>{t("desktop.help.drawerSubtitle", { shortcut: "F1" })}</p>
        </div>
        <button type="button" className="zv-button" aria-label={t("desktop.help.close")} onClick={onClose} data-testid="help-close">
          ✕
        </button>
      </div>
    </aside>
  );
}
