// A folder choice for a view: `choose()` opens the native dialog, or the
// page-drawn chooser where there is none; render `chooser` where the view's
// dialogs go. Either gives the chosen folder, or null when cancelled.
import { useCallback, useState, type ReactNode } from "react";
import { FolderBrowser } from "../kit";
import { listFolders, pickNative } from "./folder_choice";

export interface FolderChoice {
  choose: () => Promise<string | null>;
  chooser: ReactNode;
}

export function useFolderChoice(title: string): FolderChoice {
  const [pending, setPending] = useState<((path: string | null) => void) | null>(null);
  const choose = useCallback(async () => {
    const native = await pickNative(title);
    if (native !== "unavailable") return native;
    return new Promise<string | null>((resolve) => setPending(() => resolve));
  }, [title]);
  const finish = (path: string | null) => {
    pending?.(path);
    setPending(null);
  };
  const chooser = pending ? (
    <FolderBrowser title={title} load={listFolders} onChoose={(path) => finish(path)} onClose={() => finish(null)} />
  ) : null;
  return { choose, chooser };
}
