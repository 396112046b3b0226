// The folder a restore writes into, as the restore view and the snapshot
// browser ask for it: chosen through the folder chooser, with the form's own
// error line (a chooser that failed, or no folder yet).
import { useState } from "react";
import { useT } from "../i18n/I18nProvider";
import { useFolderChoice, type FolderChoice } from "./FolderChoice";

export interface RestoreTarget {
  target: string | null;
  localError: string;
  setLocalError: (text: string) => void;
  /** Opens the chooser; the chosen folder becomes the target. */
  pick: () => Promise<void>;
  /** Render where the view's dialogs go. */
  chooser: FolderChoice["chooser"];
}

export function useRestoreTarget(): RestoreTarget {
  const t = useT();
  const folder = useFolderChoice(t("desktop.restore.pickerTitle"));
  const [target, setTarget] = useState<string | null>(null);
  const [localError, setLocalError] = useState("");
  const pick = async () => {
    setLocalError("");
    try {
      const chosen = await folder.choose();
      if (chosen) setTarget(chosen);
    } catch (error) {
      setLocalError(error instanceof Error ? error.message : String(error));
    }
  };
  return { target, localError, setLocalError, pick, chooser: folder.chooser };
}
