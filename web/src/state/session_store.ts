// The page's copy of the session and vault flags that the core announces
// (app/core_events.ts keeps them in step). The access token and all key
// material stay in the core.
import { create } from "zustand";
import { invoke, type Account, type SessionState, type User, type VaultState } from "../bridge";

export interface AuthState {
  user: User | null;
  account: Account | null;
  isAuthenticated: boolean;
  setSession: (session: SessionState) => void;
  clear: () => void;
}

const SIGNED_OUT = { user: null, account: null, isAuthenticated: false } as const;

export const useAuthStore = create<AuthState>((set) => ({
  ...SIGNED_OUT,
  setSession: (session) =>
    set(
      session.isAuthenticated
        ? { user: session.user, account: session.account, isAuthenticated: true }
        : SIGNED_OUT,
    ),
  clear: () => set(SIGNED_OUT),
}));

export interface VaultFlags {
  hasMasterKey: boolean;
  repoInitialized: boolean;
  setVault: (vault: Pick<VaultState, "hasMasterKey" | "repoInitialized">) => void;
}

export const useVaultStore = create<VaultFlags>((set) => ({
  hasMasterKey: false,
  repoInitialized: false,
  setVault: (vault) => set({ hasMasterKey: vault.hasMasterKey, repoInitialized: vault.repoInitialized }),
}));

/**
 * Sign-out: the core locks the vault (its key is zeroed) and drops the
 * session; nothing goes to the service. The page forgets its copies even
 * when the core cannot be reached.
 */
export async function signOut(): Promise<void> {
  try {
    await invoke("auth_logout");
  } catch (error) {
    console.error("[session] sign-out did not reach the core", error);
  }
  useVaultStore.getState().setVault({ hasMasterKey: false, repoInitialized: false });
  useAuthStore.getState().clear();
}
