// Thin wrappers over the desktop shell's plug-ins. Outside the shell each
// fails at once with a fixed message and sends nothing.
import { bridgeReachesShell, invoke } from "../bridge";

export const DESKTOP_ONLY_MESSAGE =
  "Bu işlem sadece desktop uygulamasında çalışır (masaüstü kabuğunun çalışma ortamı gerekli)";

export const DEFAULT_PICKER_TITLE = "Klasör seç";

/** True inside the desktop program: its window or its browser mode. */
export function isDesktopRuntime(): boolean {
  return bridgeReachesShell();
}

function requireDesktop(): void {
  if (!isDesktopRuntime()) throw new Error(DESKTOP_ONLY_MESSAGE);
}

/** The chosen folder, or null when the user cancels. */
export async function pickDirectory(options: { title?: string; defaultPath?: string } = {}): Promise<string | null> {
  requireDesktop();
  const chosen = await invoke("plugin:dialog|open", {
    directory: true,
    multiple: false,
    title: options.title ?? DEFAULT_PICKER_TITLE,
    ...(options.defaultPath !== undefined ? { defaultPath: options.defaultPath } : {}),
  });
  return typeof chosen === "string" ? chosen : null;
}

export async function getAppDataDir(): Promise<string> {
  requireDesktop();
  const dir = await invoke("plugin:path|resolve_directory", { directory: "appData" });
  if (typeof dir !== "string") throw new Error("Uygulama veri klasörü alınamadı");
  return dir;
}

export async function joinPath(...paths: string[]): Promise<string> {
  requireDesktop();
  const joined = await invoke("plugin:path|join", { paths });
  if (typeof joined !== "string") throw new Error("Yol birleştirilemedi");
  return joined;
}

/** An opened key-value store file; every write is on disk when it completes. */
export interface KvStore {
  get(key: string): Promise<unknown | null>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<void>;
}

export async function openStore(name: string): Promise<KvStore> {
  requireDesktop();
  await invoke("plugin:store|load", { name });
  return {
    async get(key) {
      const value = await invoke("plugin:store|get", { name, key });
      return value === undefined ? null : value;
    },
    async set(key, value) {
      await invoke("plugin:store|set", { name, key, value });
    },
    async delete(key) {
      await invoke("plugin:store|delete", { name, key });
    },
  };
}
