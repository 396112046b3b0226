// The setup and unlock flows of the in-page core for `vite dev`: enough of
// the core's behaviour to work on the wizard and the unlock view without the
// desktop program (minimum length, confirmation, progress, recovery key,
// attempt limit with lockout). Never part of a built page.
import type { FlowReply, SetupState, UnlockState } from "./commands";
import type { Handler } from "./memory_transport";

export interface DevFlowHost {
  signedIn(): boolean;
  /** The vault as the dev core holds it. */
  vault: { hasMasterKey: boolean; repoInitialized: boolean };
  vaultChanged(): void;
  emit(name: string, payload: unknown): void;
}

const MAX_ATTEMPTS = 3;
const LOCKOUT_MS = 60_000;
const BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

function recoveryDisplay(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(52));
  const chars = Array.from(bytes, (b) => BASE32[b % 32]).join("");
  return chars.match(/.{4}/g)!.join("-");
}

const tick = () => new Promise((r) => setTimeout(r, 120));

export function createDevFlows(host: DevFlowHost): Record<string, Handler> {
  // The account's master password once setup finished (stands in for the key record).
  let master: string | null = localStorage.getItem("dev-master");
  const fresh = (): SetupState => ({
    stage: "login", screen: "login", loginError: null, masterError: null, deriving: false, derivePercent: 0,
    recoveryKey: null, acknowledged: false, uploadError: null, uploading: false, repoError: null, repoPending: false,
  });
  let setup = fresh();
  const unlockFresh = (): UnlockState => ({
    phase: "loading", hasRecord: false, error: null, localFailures: 0, locked: false, derivePercent: 0,
    serverStatus: null, serverCountdown: 0, showServerWarning: false, formDisabled: true,
  });
  let unlock = unlockFresh();
  let lockTimer: ReturnType<typeof setTimeout> | undefined;
  let pendingPassword = "";

  const s = (navigate: FlowReply<SetupState>["navigate"] = null) => ({ state: { ...setup }, navigate });
  const u = (navigate: FlowReply<UnlockState>["navigate"] = null) => ({ state: { ...unlock }, navigate });
  const pushSetup = () => host.emit("flow_state", { flow: "setup", state: { ...setup } });
  const pushUnlock = () => host.emit("flow_state", { flow: "unlock", state: { ...unlock } });
  const derive = async (report: (p: number) => void) => {
    for (const p of [0, 25, 50, 75, 100]) {
      report(p);
      await tick();
    }
  };

  return {
    setup_enter: () => {
      if (!host.signedIn()) setup = { ...fresh(), recoveryKey: setup.recoveryKey };
      else if (host.vault.hasMasterKey && setup.screen !== "recoveryKey") setup = { ...fresh(), stage: "repoInit", screen: "repoInit" };
      else if (setup.screen !== "recoveryKey") setup = { ...fresh(), stage: "masterKey", screen: "masterPassword" };
      return s();
    },
    setup_state: () => s(),
    setup_after_login: () => {
      if (master !== null) return s("dashboard");
      setup = { ...setup, loginError: null, stage: "masterKey", screen: setup.recoveryKey ? "recoveryKey" : "masterPassword" };
      return s();
    },
    setup_submit_master: async (a) => {
      const password = String(a.password ?? "");
      setup = { ...setup, masterError: null };
      if (password.length < 12) return (setup = { ...setup, masterError: { key: "desktop.setup.masterTooShort" } }), s();
      if (password !== a.confirmation) return (setup = { ...setup, masterError: { key: "desktop.setup.masterMismatch" } }), s();
      await derive((p) => ((setup = { ...setup, deriving: true, derivePercent: p }), pushSetup()));
      pendingPassword = password;
      host.vault.hasMasterKey = true;
      host.vaultChanged();
      setup = { ...setup, deriving: false, screen: "recoveryKey", recoveryKey: recoveryDisplay(), acknowledged: false };
      return s();
    },
    setup_continue_recovery: async (a) => {
      if (a.acknowledged !== true) return s();
      setup = { ...setup, uploading: true, uploadError: null };
      pushSetup();
      await tick();
      master = pendingPassword;
      localStorage.setItem("dev-master", master);
      setup = { ...setup, uploading: false, recoveryKey: null, acknowledged: true, stage: "repoInit", screen: "repoInit" };
      return s();
    },
    setup_init_repo: async () => {
      setup = { ...setup, repoPending: true, repoError: null };
      pushSetup();
      await tick();
      host.vault.repoInitialized = true;
      host.vaultChanged();
      setup = { ...setup, repoPending: false, stage: "done", screen: "done" };
      return s("dashboard");
    },
    unlock_enter: () => {
      clearTimeout(lockTimer);
      unlock = unlockFresh();
      if (master === null) return u("setup");
      unlock = { ...unlock, phase: "prompt", hasRecord: true, formDisabled: false };
      return u();
    },
    unlock_state: () => u(),
    unlock_submit: async (a) => {
      if (unlock.phase !== "prompt" || !a.password) return u();
      unlock = { ...unlock, error: null, formDisabled: true };
      await derive((p) => ((unlock = { ...unlock, phase: "deriving", derivePercent: p }), pushUnlock()));
      if (a.password === master) {
        host.vault.hasMasterKey = true;
        host.vaultChanged();
        unlock = unlockFresh();
        return u(host.vault.repoInitialized ? "dashboard" : "setup");
      }
      const failures = unlock.localFailures + 1;
      if (failures < MAX_ATTEMPTS) {
        unlock = { ...unlock, phase: "prompt", localFailures: failures, formDisabled: false, error: { key: "desktop.bootstrap.errorWrongPassword" } };
        return u();
      }
      unlock = { ...unlock, phase: "lockout", localFailures: failures, locked: true, error: { key: "desktop.bootstrap.errorLockout" } };
      lockTimer = setTimeout(() => {
        unlock = { ...unlock, phase: "prompt", locked: false, formDisabled: false, error: null };
        pushUnlock();
      }, LOCKOUT_MS);
      return u();
    },
    unlock_leave: () => {
      clearTimeout(lockTimer);
      unlock = unlockFresh();
      return u();
    },
  };
}
