// The bridge contract as the page's types. Generated from shell/bridge/commands.json
// by web/scripts/gen_contract.mjs: edit the contract and run `npm run contract`; never
// edit this file (a page test fails while it is stale).

/** A command without arguments. */
export type NoArgs = Record<string, never>;

export interface BridgeError {
  code: string;
  message: string;
  details: Record<string, unknown> | null;
  kind: ErrorKind;
}

export type ErrorKind = "service" | "network" | "local";

export interface User {
  id: string;
  email: string;
  name: string;
  role: "owner" | "admin" | "member";
  totp_enabled: boolean;
}

export interface Account {
  id: string;
  account_type: "individual" | "business" | "accountant" | "enterprise";
  display_name: string;
  density_mode: "comfort" | "pro";
  locale: string;
}

export interface SessionState {
  isAuthenticated: boolean;
  user: User | null;
  account: Account | null;
}

export interface VaultState {
  hasMasterKey: boolean;
  repoInitialized: boolean;
  configFile: string | null;
  activeSourcePath: string | null;
}

export interface AppInfo {
  name: string;
  version: string;
  identifier: string;
}

export interface SchedulerStatus {
  running: boolean;
  job_count: number;
  job_ids: string[];
}

export interface ErrorRef {
  key?: string;
  text?: string;
}

export type FlowNavigate = "dashboard" | "setup" | null;

export interface SetupState {
  stage: "login" | "masterKey" | "repoInit" | "done";
  screen: "login" | "masterPassword" | "recoveryKey" | "repoInit" | "done";
  email: string;
  twoFactorShown: boolean;
  signingIn: boolean;
  loginError: ErrorRef | null;
  masterError: ErrorRef | null;
  deriving: boolean;
  derivePercent: number;
  recoveryKey: string | null;
  acknowledged: boolean;
  uploadError: ErrorRef | null;
  uploading: boolean;
  repoError: ErrorRef | null;
  repoPending: boolean;
}

export interface SetupReply {
  state: SetupState;
  navigate: FlowNavigate;
}

export interface UnlockServerStatus {
  locked: boolean;
  recentFailureCount: number;
  windowMinutes: number;
  retryAfterSeconds: number | null;
}

export interface UnlockState {
  phase: "loading" | "prompt" | "deriving" | "serverError" | "lockout";
  hasRecord: boolean;
  error: ErrorRef | null;
  localFailures: number;
  locked: boolean;
  derivePercent: number;
  serverStatus: UnlockServerStatus | null;
  serverCountdown: number;
  showServerWarning: boolean;
  formDisabled: boolean;
}

export interface UnlockReply {
  state: UnlockState;
  navigate: FlowNavigate;
}

export interface SetupFlowEvent {
  flow: "setup";
  state: SetupState;
}

export interface UnlockFlowEvent {
  flow: "unlock";
  state: UnlockState;
}

/** Every command of the core: its arguments and the value it answers with. */
export interface CoreCommands {
  app_info: {
    args: NoArgs;
    result: AppInfo;
  };
  /** never the access token */
  session_state: {
    args: NoArgs;
    result: SessionState;
  };
  /**
   * the access token stays in the core; the result never carries it. Kept until the page signs in with setup_sign_in
   * Errors: the service's codes (AUTH_2FA_REQUIRED, AUTH_INVALID_CREDENTIALS, ...), VALIDATION_ERROR for a body that fails its record, API_UNKNOWN_ERROR, API_RESPONSE_INVALID
   */
  auth_login: {
    args: {
      email: string;
      password: string;
      totp_code?: string;
    };
    result: SessionState;
  };
  /** locks the vault (key zeroed) and forgets its repository, stops the scheduler and drops its token, and clears the session; nothing is sent to the service */
  auth_logout: {
    args: NoArgs;
    result: null;
  };
  /** flags and paths only, never key material */
  vault_state: {
    args: NoArgs;
    result: VaultState;
  };
  scheduler_start: {
    args: NoArgs;
    result: null;
  };
  scheduler_stop: {
    args: NoArgs;
    result: null;
  };
  scheduler_status: {
    args: NoArgs;
    result: SchedulerStatus;
  };
  /**
   * the number of scheduled jobs; the access token is taken from the core's session, never from the page, and apiBaseUrl must be the configured service, http://127.0.0.1:3001 or the production API
   * Errors: NOT_SIGNED_IN; INVALID_ARGUMENT for an accessToken from the page or an apiBaseUrl that is not the service's own origin
   */
  scheduler_sync_from_api: {
    args: {
      apiBaseUrl?: string;
    };
    result: number;
  };
  /** the wizard is put on screen: decides its stage */
  setup_enter: {
    args: NoArgs;
    result: SetupReply;
  };
  setup_state: {
    args: NoArgs;
    result: SetupReply;
  };
  /**
   * signs in, then the key record decides: none -> master password form, one -> navigate dashboard (unlock)
   * Errors: FLOW_BUSY, FLOW_WRONG_STEP (someone is signed in); a failed sign-in is the state's loginError
   */
  setup_sign_in: {
    args: {
      email: string;
      password: string;
      totp_code?: string;
    };
    result: SetupReply;
  };
  /** after a successful auth_login: key record present -> navigate dashboard (unlock), absent -> master password form */
  setup_after_login: {
    args: NoArgs;
    result: SetupReply;
  };
  /**
   * derives the keys in the core; progress arrives as flow_state events; the page receives only the recovery key's display form
   * Errors: FLOW_BUSY while another step runs
   */
  setup_submit_master: {
    args: {
      password: string;
      confirmation: string;
    };
    result: SetupReply;
  };
  /** Errors: FLOW_BUSY while another step runs */
  setup_continue_recovery: {
    args: {
      acknowledged: boolean;
    };
    result: SetupReply;
  };
  /**
   * creates the account's repository with the engine in the application data folder
   * Errors: FLOW_BUSY while another step runs
   */
  setup_init_repo: {
    args: NoArgs;
    result: SetupReply;
  };
  /** the unlock view is put on screen */
  unlock_enter: {
    args: NoArgs;
    result: UnlockReply;
  };
  unlock_state: {
    args: NoArgs;
    result: UnlockReply;
  };
  /**
   * attempt limits, lockouts and the service lock countdown are enforced in the core
   * Errors: FLOW_BUSY while another attempt runs
   */
  unlock_submit: {
    args: {
      password: string;
    };
    result: UnlockReply;
  };
  /** the unlock view left the screen: the core forgets the view's state */
  unlock_leave: {
    args: NoArgs;
    result: UnlockReply;
  };
}

/** Every event the core pushes, with its payload. */
export interface CoreEvents {
  session_changed: SessionState;
  vault_changed: VaultState;
  /** the state of a flow while one of its steps runs */
  flow_state: SetupFlowEvent | UnlockFlowEvent;
  progress: Record<string, unknown>;
}

export type CommandName = keyof CoreCommands;
export type EventName = keyof CoreEvents;

export const COMMAND_NAMES: readonly CommandName[] = [
  "app_info",
  "session_state",
  "auth_login",
  "auth_logout",
  "vault_state",
  "scheduler_start",
  "scheduler_stop",
  "scheduler_status",
  "scheduler_sync_from_api",
  "setup_enter",
  "setup_state",
  "setup_sign_in",
  "setup_after_login",
  "setup_submit_master",
  "setup_continue_recovery",
  "setup_init_repo",
  "unlock_enter",
  "unlock_state",
  "unlock_submit",
  "unlock_leave",
];
export const EVENT_NAMES: readonly EventName[] = [
  "session_changed",
  "vault_changed",
  "flow_state",
  "progress",
];
