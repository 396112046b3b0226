// Choosing a folder: the window's native dialog, or, where the program runs
// without one (browser mode answers UNAVAILABLE), the page-drawn chooser over
// the core's listing of the folders inside the window's file-system scope.
import { BridgeError, invoke } from "../bridge";
import type { FolderLevel } from "../kit";

/** The native dialog's choice (null when cancelled), or "unavailable" where there is none. */
export async function pickNative(title: string): Promise<string | null | "unavailable"> {
  try {
    const chosen = await invoke("plugin:dialog|open", { directory: true, multiple: false, title });
    return typeof chosen === "string" ? chosen : null;
  } catch (error) {
    if (error instanceof BridgeError && error.code === "UNAVAILABLE") return "unavailable";
    throw error;
  }
}

/** One level of the folders the core allows: the top folders for null. */
export function listFolders(path: string | null): Promise<FolderLevel> {
  return invoke("folders_list", path === null ? {} : { path });
}
