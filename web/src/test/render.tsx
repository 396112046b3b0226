// Renders the page's root view over a fake core that lives in the test.
import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { Providers } from "../app/Providers";
import { setTransport } from "../bridge";
import { createLocaleStore } from "../i18n/locale_store";
import { useNavStore, type Route } from "../state/nav_store";
import { useAuthStore, useVaultStore } from "../state/session_store";
import { createFakeCore, type Handler } from "./fake_core";

export const USER = { id: "usr_01HZX3J5K6M7N8P9Q0R1S2T3V4", email: "ayse@ornek.com.tr", name: "Ayşe", role: "owner", totp_enabled: false } as const;
export const ACCOUNT = { id: "acc_01HZX3J5K6M7N8P9Q0R1S2T3V4", account_type: "accountant", display_name: "Ayşe SMMM", density_mode: "comfort", locale: "tr" } as const;

export function resetStores(): void {
  useNavStore.setState({ route: "setup", selectedJobId: null });
  useAuthStore.getState().clear();
  useVaultStore.setState({ hasMasterKey: false, repoInitialized: false });
}

export function useCore(handlers: Record<string, Handler> = {}, options?: { reachesShell?: boolean }) {
  const core = createFakeCore(handlers, options);
  setTransport(core);
  return core;
}

export function renderWithProviders(ui: ReactNode, { lang = ["tr-TR"] }: { lang?: string[] } = {}) {
  const localeStore = createLocaleStore({
    storage: () => undefined,
    languages: () => lang,
    openStore: async () => {
      throw new Error("no store file in this test");
    },
    setDocumentLang: () => {},
  });
  return { localeStore, ...render(<Providers localeStore={localeStore}>{ui}</Providers>) };
}

export function signedInWithKey(route: Route = "dashboard") {
  useAuthStore.getState().setSession({ isAuthenticated: true, user: { ...USER }, account: { ...ACCOUNT } });
  useVaultStore.setState({ hasMasterKey: true });
  useNavStore.setState({ route, selectedJobId: null });
}
