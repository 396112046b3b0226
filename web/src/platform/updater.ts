// The updater and process plug-ins, as the update strip uses them. The core
// checks, downloads, verifies the signature and installs; the page asks and
// shows what happens.
import { invoke } from "../bridge";

/** What a check found: a newer version, identified by its handle. */
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
}

function isHandle(value: unknown): value is UpdateHandle {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.rid === "number" && typeof v.version === "string" && typeof v.currentVersion === "string";
}

/** A newer version, or null when none is published (or the build takes none). */
export async function checkForUpdate(): Promise<UpdateHandle | null> {
  const found = await invoke("plugin:updater|check");
  if (found === null || found === undefined) return null;
  if (!isHandle(found)) throw new Error("Güncelleme yanıtı okunamadı");
  return found;
}

/**
 * Downloads, verifies and installs. The core sends "update_progress" events
 * meanwhile; the strip does not draw them.
 */
export async function downloadAndInstall(update: UpdateHandle): Promise<void> {
  await invoke("plugin:updater|download_and_install", { rid: update.rid });
}

/** Restarts the program: after an install, into the new version. */
export async function relaunch(): Promise<void> {
  await invoke("plugin:process|restart");
}
