// States of the core's flows for page tests: a start state plus what a case changes.
import type { FlowNavigate, SetupState, UnlockState } from "../bridge";

export function setupState(change: Partial<SetupState> = {}): SetupState {
  return {
    stage: "login",
    screen: "login",
    email: "",
    twoFactorShown: false,
    signingIn: false,
    loginError: null,
    masterError: null,
    deriving: false,
    derivePercent: 0,
    recoveryKey: null,
    acknowledged: false,
    uploadError: null,
    uploading: false,
    repoError: null,
    repoPending: false,
    offsitePending: false,
    offsiteError: null,
    ...change,
  };
}

export function unlockState(change: Partial<UnlockState> = {}): UnlockState {
  return {
    phase: "prompt",
    hasRecord: true,
    error: null,
    localFailures: 0,
    locked: false,
    derivePercent: 0,
    serverStatus: null,
    serverCountdown: 0,
    showServerWarning: false,
    formDisabled: false,
    ...change,
  };
}

export function reply<S>(state: S, navigate: FlowNavigate = null) {
  return { state, navigate };
}
