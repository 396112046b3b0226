// Types of the core's commands and events as the page sees them. The core's
// own list is shell/bridge/commands.json; a page test keeps both in step.

export interface UserRecord {
  id: string;
  email: string;
  name: string;
  role: "owner" | "admin" | "member";
  totp_enabled: boolean;
}

export interface AccountRecord {
  id: string;
  account_type: "individual" | "business" | "accountant" | "enterprise";
  display_name: string;
  density_mode: "comfort" | "pro";
  locale: string;
}

/** The session as the core shows it to the page: never with the token. */
export interface SessionState {
  isAuthenticated: boolean;
  user: UserRecord | null;
  account: AccountRecord | null;
}

/** What the page may know of the vault: flags, never key material. */
export interface VaultState {
  hasMasterKey: boolean;
  repoInitialized: boolean;
  configFile: string | null;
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

export interface LoginArgs {
  email: string;
  password: string;
  totp_code?: string;
}

type NoArgs = Record<string, never>;

/** A text of a flow: a catalogue key, or a text to show as it is (a service's message). */
export interface ErrorRef {
  key?: string;
  text?: string;
}

export interface SetupState {
  stage: "login" | "masterKey" | "repoInit" | "done";
  screen: "login" | "masterPassword" | "recoveryKey" | "repoInit" | "done";
  loginError: ErrorRef | null;
  masterError: ErrorRef | null;
  deriving: boolean;
  derivePercent: number;
  /** Display form only, and only on the recovery key screen. */
  recoveryKey: string | null;
  acknowledged: boolean;
  uploadError: ErrorRef | null;
  uploading: boolean;
  repoError: ErrorRef | null;
  repoPending: boolean;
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

/** Where the page goes after a flow's step: the frame, the wizard, or nowhere. */
export type FlowNavigate = "dashboard" | "setup" | null;

export interface FlowReply<S> {
  state: S;
  navigate: FlowNavigate;
}

export type FlowStateEvent = { flow: "setup"; state: SetupState } | { flow: "unlock"; state: UnlockState };

export interface CoreCommands {
  auth_login: { args: LoginArgs; result: SessionState };
  auth_logout: { args: NoArgs; result: null };
  session_state: { args: NoArgs; result: SessionState };
  vault_state: { args: NoArgs; result: VaultState };
  app_info: { args: NoArgs; result: AppInfo };
  scheduler_start: { args: NoArgs; result: null };
  scheduler_stop: { args: NoArgs; result: null };
  scheduler_status: { args: NoArgs; result: SchedulerStatus };
  scheduler_sync_from_api: { args: { apiBaseUrl?: string }; result: number };
  setup_enter: { args: NoArgs; result: FlowReply<SetupState> };
  setup_state: { args: NoArgs; result: FlowReply<SetupState> };
  setup_sign_in: { args: LoginArgs; result: FlowReply<SetupState> };
  setup_after_login: { args: NoArgs; result: FlowReply<SetupState> };
  setup_submit_master: { args: { password: string; confirmation: string }; result: FlowReply<SetupState> };
  setup_continue_recovery: { args: { acknowledged: boolean }; result: FlowReply<SetupState> };
  setup_init_repo: { args: NoArgs; result: FlowReply<SetupState> };
  unlock_enter: { args: NoArgs; result: FlowReply<UnlockState> };
  unlock_state: { args: NoArgs; result: FlowReply<UnlockState> };
  unlock_submit: { args: { password: string }; result: FlowReply<UnlockState> };
  unlock_leave: { args: NoArgs; result: FlowReply<UnlockState> };
}

export interface CoreEvents {
  session_changed: SessionState;
  vault_changed: VaultState;
  flow_state: FlowStateEvent;
  progress: Record<string, unknown>;
}

export type CommandName = keyof CoreCommands;
export type EventName = keyof CoreEvents;

/** Plug-in operations: "plugin:<plugin>|<operation>". */
export type PluginCommand = `plugin:${string}|${string}`;

const commandNames: { [K in CommandName]: true } = {
  auth_login: true,
  auth_logout: true,
  session_state: true,
  vault_state: true,
  app_info: true,
  scheduler_start: true,
  scheduler_stop: true,
  scheduler_status: true,
  scheduler_sync_from_api: true,
  setup_enter: true,
  setup_state: true,
  setup_sign_in: true,
  setup_after_login: true,
  setup_submit_master: true,
  setup_continue_recovery: true,
  setup_init_repo: true,
  unlock_enter: true,
  unlock_state: true,
  unlock_submit: true,
  unlock_leave: true,
};
const eventNames: { [K in EventName]: true } = {
  session_changed: true,
  vault_changed: true,
  flow_state: true,
  progress: true,
};

export const COMMAND_NAMES = Object.keys(commandNames) as CommandName[];
export const EVENT_NAMES = Object.keys(eventNames) as EventName[];
