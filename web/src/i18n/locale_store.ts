// The active language: detected synchronously for the first frame, then
// hydrated once from the store file, changed by the switcher and persisted
// to both the store file (the authority) and local storage (a fast cache).
import { createStore, type StoreApi } from "zustand/vanilla";
import { openStore as openShellStore, type KvStore } from "../platform/runtime";
import { DEFAULT_LOCALE, DESKTOP_LOCALES, isDesktopLocale, type DesktopLocale } from "./locales";

export const LOCALE_STORAGE_KEY = "zelvora.locale";
export const SETTINGS_STORE_FILE = "zelvora.settings.json";
export const SETTINGS_LOCALE_KEY = "locale";

export interface LocaleState {
  locale: DesktopLocale;
  ready: boolean;
}

export interface LocaleStoreDeps {
  storage: () => Storage | undefined;
  languages: () => readonly string[];
  openStore: (name: string) => Promise<KvStore>;
  setDocumentLang: (locale: DesktopLocale) => void;
}

export interface LocaleStore extends StoreApi<LocaleState> {
  getInitialLocale(): DesktopLocale;
  hydrate(): Promise<void>;
  setLocale(next: DesktopLocale): Promise<void>;
}

const browserDeps: LocaleStoreDeps = {
  storage: () => (typeof window === "undefined" ? undefined : window.localStorage),
  languages: () => (typeof navigator === "undefined" ? [] : navigator.languages?.length ? navigator.languages : [navigator.language]),
  openStore: openShellStore,
  setDocumentLang: (locale) => {
    if (typeof document !== "undefined") document.documentElement.lang = locale;
  },
};

export function createLocaleStore(deps: LocaleStoreDeps = browserDeps): LocaleStore {
  function getInitialLocale(): DesktopLocale {
    try {
      const cached = deps.storage()?.getItem(LOCALE_STORAGE_KEY);
      if (isDesktopLocale(cached)) return cached;
    } catch {
      /* local storage blocked: fall through to detection */
    }
    const tag = deps.languages()[0] ?? "";
    const code = tag.slice(0, 2).toLowerCase();
    return (DESKTOP_LOCALES as readonly string[]).includes(code) ? (code as DesktopLocale) : DEFAULT_LOCALE;
  }

  const store = createStore<LocaleState>(() => ({ locale: getInitialLocale(), ready: false }));
  let hydration: Promise<void> | null = null;
  // A choice made while hydration is still reading wins over the stored value.
  let chosenByUser = false;

  async function readStored(): Promise<DesktopLocale | null> {
    try {
      const kv = await deps.openStore(SETTINGS_STORE_FILE);
      const value = await kv.get(SETTINGS_LOCALE_KEY);
      return isDesktopLocale(value) ? value : null;
    } catch {
      return null;
    }
  }

  function hydrate(): Promise<void> {
    hydration ??= (async () => {
      const stored = await readStored();
      if (stored && !chosenByUser && stored !== store.getState().locale) {
        store.setState({ locale: stored });
        deps.setDocumentLang(stored);
      }
      store.setState({ ready: true });
    })();
    return hydration;
  }

  async function setLocale(next: DesktopLocale): Promise<void> {
    if (next === store.getState().locale) return;
    chosenByUser = true;
    store.setState({ locale: next });
    try {
      deps.storage()?.setItem(LOCALE_STORAGE_KEY, next);
    } catch {
      /* ignored: the store file still keeps the choice */
    }
    try {
      const kv = await deps.openStore(SETTINGS_STORE_FILE);
      await kv.set(SETTINGS_LOCALE_KEY, next);
    } catch {
      /* ignored: the local-storage copy keeps the choice across restarts */
    }
    deps.setDocumentLang(next);
  }

  return Object.assign(store, { getInitialLocale, hydrate, setLocale });
}

export const localeStore: LocaleStore = createLocaleStore();
