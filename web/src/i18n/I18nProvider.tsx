import { createContext, useContext, useEffect, useMemo, type ReactNode } from "react";
import { useStore } from "zustand";
import { CATALOGUES, DEFAULT_LOCALE, type DesktopLocale, type DesktopMessages } from "./locales";
import { localeStore as defaultStore, type LocaleStore } from "./locale_store";
import type { MessageKey } from "./keys";
import { makeTranslate, type TranslateVars } from "./translate";

/** A view's translate function: typed keys only. */
export type Translate = (key: MessageKey, vars?: TranslateVars) => string;

export interface I18nValue {
  locale: DesktopLocale;
  messages: DesktopMessages;
}

/** Without a provider: Turkish. */
export const I18nContext = createContext<I18nValue>({ locale: DEFAULT_LOCALE, messages: CATALOGUES[DEFAULT_LOCALE] });
const StoreContext = createContext<LocaleStore>(defaultStore);

export function I18nProvider({ children, store = defaultStore }: { children: ReactNode; store?: LocaleStore }) {
  const locale = useStore(store, (s) => s.locale);
  useEffect(() => {
    void store.hydrate();
  }, [store]);
  useEffect(() => {
    document.documentElement.lang = locale;
  }, [locale]);
  const value = useMemo(() => ({ locale, messages: CATALOGUES[locale] }), [locale]);
  return (
    <StoreContext.Provider value={store}>
      <I18nContext.Provider value={value}>{children}</I18nContext.Provider>
    </StoreContext.Provider>
  );
}

/** The translate function of the active language; a new one on every change. */
export function useT(): Translate {
  const { messages } = useContext(I18nContext);
  return useMemo(() => makeTranslate(messages), [messages]);
}

export function useLocale(): { locale: DesktopLocale; setLocale: (next: DesktopLocale) => Promise<void>; ready: boolean } {
  const store = useContext(StoreContext);
  const { locale } = useContext(I18nContext);
  const ready = useStore(store, (s) => s.ready);
  return { locale, setLocale: store.setLocale, ready };
}
