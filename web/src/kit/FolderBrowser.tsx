import { useCallback, useEffect, useState } from "react";
import { useT } from "../i18n/I18nProvider";
import { Button } from "./Button";
import "./FolderBrowser.css";

/** One level of folders as the core lists it: the top folders when `path` is null. */
export interface FolderLevel {
  path: string | null;
  parent: string | null;
  folders: { name: string; path: string }[];
}

export interface FolderBrowserProps {
  title: string;
  /** Lists the folders inside `path`, or the top folders for null. */
  load: (path: string | null) => Promise<FolderLevel>;
  onChoose: (path: string) => void;
  onClose: () => void;
}

/**
 * The folder chooser drawn by the page where no native dialog exists (browser
 * mode): the folders the core allows, one level at a time; the folder shown
 * is the one chosen.
 */
export function FolderBrowser({ title, load, onChoose, onClose }: FolderBrowserProps) {
  const t = useT();
  const [level, setLevel] = useState<FolderLevel | null>(null);
  const [failed, setFailed] = useState(false);

  const open = useCallback(
    (path: string | null) => {
      setFailed(false);
      load(path).then(setLevel, () => setFailed(true));
    },
    [load],
  );
  useEffect(() => open(null), [open]);

  const up = () => open(level?.parent ?? null);
  return (
    <div className="zv-folders__backdrop" onClick={onClose} data-testid="folders-backdrop">
      <div
        className="zv-folders"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        data-testid="folders-dialog"
        onClick={(e) => e.stopPropagation()}
      >
        <h2 className="zv-folders__title">{title}</h2>
        <div className="zv-folders__where">
          <Button testId="folders-up" onClick={up} disabled={!level || level.path === null}>
            {t("desktop.kit.folders.up")}
          </Button>
          <span className="zv-folders__path" data-testid="folders-path" title={level?.path ?? ""}>
            {level?.path ?? t("desktop.kit.folders.places")}
          </span>
        </div>
        <ul className="zv-folders__list" data-testid="folders-list">
          {failed && <li className="zv-folders__note">{t("desktop.kit.folders.loadFailed")}</li>}
          {!failed && level && level.folders.length === 0 && <li className="zv-folders__note">{t("desktop.kit.folders.empty")}</li>}
          {!failed &&
            level?.folders.map((f) => (
              <li key={f.path}>
                <button type="button" className="zv-folders__item" data-testid="folders-item" onClick={() => open(f.path)}>
                  {f.name}
                </button>
              </li>
            ))}
        </ul>
        <div className="zv-folders__actions">
          <Button testId="folders-cancel" onClick={onClose}>
            {t("desktop.kit.folders.cancel")}
          </Button>
          <Button variant="primary" testId="folders-choose" disabled={!level?.path} onClick={() => level?.path && onChoose(level.path)}>
            {t("desktop.kit.folders.choose")}
          </Button>
        </div>
      </div>
    </div>
  );
}
