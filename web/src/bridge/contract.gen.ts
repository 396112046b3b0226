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

export interface UpdateProgress {
  downloaded: number;
  total: number;
}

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
  offsitePending: boolean;
  offsiteError: OffsiteFieldError | null;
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

export type Tone = "emerald" | "amber" | "red" | "grey" | "blue" | "pink" | "indigo" | "violet";

export interface StatusBadge {
  status: string;
  tone: Tone;
  labelled: boolean;
}

export interface TypeBadge {
  icon: string;
  tone: Tone;
}

export interface JobRow {
  id: string;
  name: string;
  sourceCount: number | null;
  type: string;
  typeLabel: string;
  typeBadge: TypeBadge;
  schedule: string;
  lastRunAt: string | null;
  lastRunStatus: StatusBadge | null;
  status: StatusBadge;
  size: string;
}

export interface SuccessCard {
  text: string;
  percent: number | null;
}

export interface NextRun {
  at: string;
  jobName: string;
}

export interface JobsSummary {
  active: number;
  success: SuccessCard;
  nextRun: NextRun | null;
  totalSize: string;
}

export interface JobList {
  rows: JobRow[];
  total: number;
  summary: JobsSummary;
}

export interface RunEntry {
  id: string;
  startedAt: string | null;
  duration: string | null;
  status: StatusBadge;
  uploaded: string | null;
  errorCode: string | null;
  errorMessage: string | null;
  triggeredBy: string;
}

export interface HeatmapCell {
  date: string;
  level: "0" | "1" | "2" | "3" | "4" | "warn" | "fail";
  count: number;
  tooltip: string;
}

export interface Heatmap {
  cells: HeatmapCell[];
  successDays: number;
  warnDays: number;
  failDays: number;
}

export interface SuccessRate {
  text: string;
  successes: number;
  total: number;
}

export interface JobFigures {
  totalRuns: number;
  successRate: SuccessRate | null;
  avgDuration: string;
  totalSize: string;
}

export interface JobHeader {
  id: string;
  name: string;
  type: string;
  typeLabel: string;
  typeBadge: TypeBadge;
  status: StatusBadge;
  paused: boolean;
  sourceCount: number | null;
  schedule: string;
  tags: string[];
}

export interface RunHistory {
  entries: RunEntry[];
  rest: RunEntry[];
  shown: number;
  fetched: number;
  total: number;
  more: boolean;
}

export interface JobSettings {
  type: string;
  schedule: string;
  retentionLatest: number | null;
  tags: string[];
  nextRunAt: string | null;
  lastRunAt: string | null;
}

export interface JobStorage {
  snapshots: number;
  totalSize: string;
  fillPercent: number;
}

export interface JobDetail {
  job: JobHeader;
  figures: JobFigures;
  heatmap: Heatmap;
  history: RunHistory;
  notice: boolean;
  settings: JobSettings;
  storage: JobStorage;
  drill: JobDrill | null;
}

export interface RunPage {
  entries: RunEntry[];
  offset: number;
  total: number;
}

export interface JobForm {
  name: string;
  description: string;
  type: string | null;
  sources: Array<Record<string, unknown>>;
  cron: string;
  timezone: string;
  windowFrom: string;
  windowTo: string;
  bandwidthOffice: number;
  bandwidthAfter: number;
  missedPolicy: "run_on_startup" | "wait_next" | "notify";
  retentionKeepLatest: number;
  retentionKeepDaily: number;
  excludePatterns: string;
}

export interface WizardTypeCard {
  type: string;
  icon: string;
  label: string;
  popular: boolean;
  soon: boolean;
  description: string;
  defaultName: string;
  recommendedCron: string | null;
}

export interface WizardHint {
  id: string;
  icon: string;
  type: string;
  name: string;
}

export interface WizardProduct {
  presetKey: string;
  productName: string;
  shortDescription: string;
  databaseNotes: string;
  defaultInstallPath: string;
}

export interface WizardProducts {
  logo: WizardProduct;
  mikro: WizardProduct;
  eta: WizardProduct;
  netsis: WizardProduct;
}

export interface WizardQuickChoice {
  cron: string;
  label: string;
}

export interface WizardEngine {
  kind: string;
  label: string;
}

export interface WizardCatalogue {
  types: WizardTypeCard[];
  hints: WizardHint[];
  products: WizardProducts;
  quickChoices: WizardQuickChoice[];
  databaseEngines: WizardEngine[];
  imapHost: string;
  initialForm: JobForm;
}

export interface WizardChoice {
  type: string;
  name: string;
  cron: string;
}

export interface WorkProgress {
  percent: number | null;
  bytesDone: number | null;
  bytesTotal: number | null;
  filesDone: number | null;
  filesTotal: number | null;
  currentFile: string | null;
  secondsLeft: number | null;
}

export interface BackupOutcome {
  snapshotId: string;
  files: number;
  sizeOriginal: number;
  storedBytes: number;
  skipped: string[];
  skippedCount: number;
  registered: boolean;
}

export interface BackupState {
  phase: "idle" | "running" | "registering" | "done" | "failed" | "cancelled";
  source: string | null;
  progress: WorkProgress;
  cancelling: boolean;
  outcome: BackupOutcome | null;
  error: ErrorRef | null;
  errorCode: string | null;
  errorDetail: string | null;
}

export interface BackupReply {
  state: BackupState;
  navigate: FlowNavigate;
}

export interface BackupFlowEvent {
  flow: "backup";
  state: BackupState;
}

export interface RestoreConflict {
  count: number;
  examples: string[];
}

export interface RestoreOutcome {
  files: number;
  verified: number;
  restored: number;
  overwritten: number;
  keptBoth: number;
  skipped: number;
  problems: string[];
}

export interface RestoreState {
  phase: "idle" | "restoring" | "verifying" | "conflict" | "placing" | "done" | "failed" | "cancelled";
  snapshotId: string | null;
  targetDir: string | null;
  paths?: string[];
  progress: WorkProgress;
  cancelling: boolean;
  conflict: RestoreConflict | null;
  outcome: RestoreOutcome | null;
  error: ErrorRef | null;
  errorCode: string | null;
  errorDetail: string | null;
}

export interface RestoreReply {
  state: RestoreState;
  navigate: FlowNavigate;
}

export interface RestoreFlowEvent {
  flow: "restore";
  state: RestoreState;
}

export interface BrowseRestoreFlowEvent {
  flow: "browse_restore";
  state: RestoreState;
}

export interface BrowseEntry {
  name: string;
  path: string;
  type: "file" | "dir" | "symlink";
  size: number;
  mtime: string;
  mode: string;
  target: string | null;
}

export interface BrowsePage {
  snapshotId: string;
  path: string;
  pattern: string | null;
  type: "file" | "dir" | "symlink";
  total: number;
  folders: number;
  offset: number;
  truncated: boolean;
  entries: BrowseEntry[];
}

export interface BrowseChange {
  change: "added" | "removed" | "changed";
  name: string;
  path: string;
  type: "file" | "dir" | "symlink";
  size: number;
  mtime: string;
  mode: string;
  target: string | null;
  previousSize: number | null;
  previousMtime: string | null;
}

export interface BrowseDiffSummary {
  added: number;
  removed: number;
  changed: number;
  addedBytes: number;
  removedBytes: number;
  changedBytes: number;
}

export interface BrowseDiff {
  from: string;
  to: string;
  path: string;
  summary: BrowseDiffSummary;
  total: number;
  offset: number;
  truncated: boolean;
  changes: BrowseChange[];
}

export interface FilePreview {
  snapshotId: string;
  path: string;
  name: string;
  size: number;
  mtime: string;
  text: string;
  encoding: "utf-8" | "windows-1254";
}

export interface Snapshot {
  id: string;
  account_id: string;
  musavir_id: string | null;
  mukellef_id: string | null;
  source_path: string;
  source_host: string | null;
  document_year: number | null;
  document_type: string | null;
  kopia_repo_id: string | null;
  kopia_snapshot_id: string;
  manifest_hash: string;
  size_original: string;
  size_compressed: string;
  size_deduplicated: string;
  file_count: number;
  storage_backend_id: string | null;
  provider_path: string;
  status: "active" | "expired" | "deleted";
  started_at: string;
  completed_at: string;
  retention_locked: boolean;
  retention_until: string | null;
  metadata: Record<string, unknown> | null;
  created_at: string;
}

export interface SnapshotList {
  data: Snapshot[];
}

export interface FolderEntry {
  name: string;
  path: string;
}

export interface FolderListing {
  path: string | null;
  parent: string | null;
  folders: FolderEntry[];
}

export type RestoreRequestStatus = "pending" | "accepted" | "rejected" | "completed" | "expired";

export interface RestoreRequestRow {
  id: string;
  accountId: string;
  snapshotId: string;
  requestedBy: string;
  deviceId: string | null;
  status: RestoreRequestStatus;
  requestedAt: string;
  respondedAt: string | null;
  respondedBy: string | null;
  completedAt: string | null;
  expiresAt: string;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
  snapshotShort: string;
  deviceShort: string;
  notesCut: string;
}

export interface RestoreRequestFigures {
  pending: number;
  last24h: number;
  accepted: number;
  completed: number;
}

export interface RestoreRequestList {
  items: RestoreRequestRow[];
  total: number;
  figures: RestoreRequestFigures;
}

export interface RestoreRequestPending {
  count: number;
  badge: string;
}

export interface DesktopNotice {
  id: string;
  title: string;
  body: string;
}

export interface DesktopNotices {
  version: number;
  notices: DesktopNotice[];
}

export interface RestoreRequestState {
  phase: "idle" | "starting" | "running" | "completed" | "cancelled" | "failed";
  requestId: string | null;
  snapshotId: string | null;
  targetDir: string | null;
  stage: "restoring" | "verifying" | "placing" | null;
  percent: number | null;
  restored: number;
  keptBoth: number;
  error: ErrorRef | null;
}

export interface RestoreRequestReply {
  state: RestoreRequestState;
  navigate: FlowNavigate;
}

export interface RestoreRequestFlowEvent {
  flow: "restore_request";
  state: RestoreRequestState;
}

export interface RestoreRequestAnswer {
  request: RestoreRequestRow;
  restore: RestoreRequestReply | null;
}

export interface SettingsUsage {
  totalBytes: string;
  count: number;
}

export interface SupportChannels {
  email: string;
  formUrl: string;
}

export interface SettingsOverview {
  usage: SettingsUsage | null;
  masterPasswordChangedAt: string | null;
  support: SupportChannels;
}

export interface DashboardHeader {
  greeting: string;
  title: string;
  line: string;
}

export interface DashboardAlarm {
  count: number;
  line: string;
  items: string;
}

export interface DashboardShare {
  value: string;
  percent: number | null;
}

export interface DashboardNextRun {
  value: string;
  hint: string | null;
}

export interface DashboardKpis {
  active: number;
  success7d: DashboardShare;
  nextRun: DashboardNextRun;
  totalSize: string;
}

export interface TrendBucket {
  day: string;
  count: number;
  meanSeconds: number;
  tooltip: string;
}

export interface TrendBar {
  x: number;
  y: number;
  width: number;
  height: number;
  tooltip: string;
}

export interface ChartPoint {
  x: number;
  y: number;
}

export interface TrendChart {
  width: number;
  height: number;
  left: number;
  baseline: number;
  top: number;
  slot: number;
  countScale: number;
  durationScale: number;
  bars: TrendBar[];
  line: ChartPoint[];
}

export interface TrendLegend {
  bars: string;
  line: string;
}

export interface DashboardTrend {
  caption: string;
  buckets: TrendBucket[];
  chart: TrendChart;
  legend: TrendLegend;
}

export interface UpcomingRun {
  id: string;
  name: string;
  type: string;
  badge: TypeBadge;
  size: string;
  at: string;
}

export interface DashboardUpcoming {
  rows: UpcomingRun[];
  empty: string;
}

export interface GridCell {
  day: string;
  level: "empty" | "ok" | "warn" | "fail" | "pending";
  tooltip: string;
}

export interface GridRow {
  id: string;
  name: string;
  cells: GridCell[];
}

export interface GridLegend {
  success: string;
  warning: string;
  failed: string;
}

export interface DashboardGrid {
  title: string;
  subtitle: string;
  days: string[];
  rows: GridRow[];
  legend: GridLegend;
  empty: string;
}

export interface StorageSegment {
  type: string;
  share: number;
  width: string;
  label: string | null;
  colour: string;
  tooltip: string;
}

export interface StorageEntry {
  type: string;
  label: string;
  size: string;
  colour: string;
}

export interface DashboardStorage {
  title: string;
  total: string | null;
  segments: StorageSegment[];
  list: StorageEntry[];
  empty: string;
}

export interface ActivityItem {
  id: string;
  at: string;
  status: string;
  tone: Tone;
  name: string;
  detail: string;
}

export interface DashboardActivity {
  items: ActivityItem[];
  empty: string;
}

export interface TaxCard {
  label: string;
  date: string;
  state: "ok" | "warn" | "pending";
  hint: string;
}

export interface DashboardTax {
  title: string;
  caption: string;
  cards: TaxCard[];
}

export interface DashboardFigures {
  header: DashboardHeader;
  welcome: boolean;
  alarm: DashboardAlarm | null;
  kpis: DashboardKpis;
  trend: DashboardTrend;
  upcoming: DashboardUpcoming;
  grid: DashboardGrid;
  storage: DashboardStorage;
  activity: DashboardActivity;
  tax: DashboardTax;
  offsite: OffsiteFigure | null;
  drill: DashboardDrill | null;
}

export interface DashboardReport {
  pdf: string;
  csv: string;
}

export interface OffsiteFieldError {
  code: string;
  field: string | null;
}

export interface OffsiteTargetView {
  endpoint: string;
  bucket: string;
  region: string;
  prefix: string;
  accessKeyId: string;
  disableTls: boolean;
  secretSet: boolean;
  updatedAt: string;
}

export interface OffsiteSyncRecord {
  at: string;
  ok: boolean;
  trigger: "schedule" | "manual" | "settings";
  bytes: number;
  objects: number;
  durationMs: number;
  errorCode: string;
  errorMessage: string;
  lastSuccessAt: string;
  lastSuccessBytes: number;
  failuresInRow: number;
}

export interface OffsiteFigure {
  state: "syncing" | "failed" | "ok" | "never";
  tone: "info" | "warn" | "ok" | "pending";
  line: string;
  at: string | null;
  lastSuccessAt: string | null;
  size: string;
  code: string | null;
  failures: number;
}

export interface OffsiteStatus {
  target: OffsiteTargetView | null;
  syncing: boolean;
  last: OffsiteSyncRecord | null;
  figure: OffsiteFigure | null;
}

export interface DrillFailure {
  path: string;
  code: string;
}

export interface JobDrill {
  at: string;
  checked: number;
  verified: number;
  passed: boolean;
  failures: DrillFailure[];
  failureCount: number;
}

export interface DashboardDrill {
  jobId: string;
  jobName: string;
  at: string;
  checked: number;
  verified: number;
  passed: boolean;
  tone: "ok" | "warn";
}

export interface RunFinished {
  jobId: string;
  runId: string;
  trigger: "schedule" | "manual" | "dry_run";
  status: string;
  completed: boolean;
  drilled: boolean;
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
  /**
   * the first 50 jobs the service returns for the filters (empty ones left out), each row and the four summary cards finished in the core
   * Errors: NOT_SIGNED_IN while nobody is signed in; the service's codes (BACKUP_JOB_NOT_FOUND, ...) with its own message; NETWORK_ERROR
   */
  jobs_list: {
    args: {
      search?: string;
      type?: string;
      status?: string;
      tag?: string;
    };
    result: JobList;
  };
  /**
   * the job, the newest 50 runs (figures, history) and the runs of the last year (activity grid); timeZone is the IANA zone the page shows dates in (default: the machine's). A runs list that cannot be read counts as no runs
   * Errors: NOT_SIGNED_IN while nobody is signed in; the service's codes (BACKUP_JOB_NOT_FOUND, ...) with its own message; NETWORK_ERROR; INVALID_ARGUMENT without an id
   */
  jobs_detail: {
    args: {
      id: string;
      timeZone?: string;
    };
    result: JobDetail;
  };
  /**
   * 50 runs from offset, newest first ('show all')
   * Errors: NOT_SIGNED_IN while nobody is signed in; the service's codes (BACKUP_JOB_NOT_FOUND, ...) with its own message; NETWORK_ERROR
   */
  jobs_runs: {
    args: {
      id: string;
      offset: number;
    };
    result: RunPage;
  };
  /**
   * buildBody of the form, then the service: the new job record
   * Errors: JOB_TYPE_MISSING, JOB_NAME_MISSING, JOB_SOURCES_MISSING (the wizard's checks, with their Turkish text); VALIDATION_ERROR (kind local: the record's rules, the validator's text; nothing sent); NOT_SIGNED_IN while nobody is signed in; the service's codes (BACKUP_JOB_NOT_FOUND, ...) with its own message; NETWORK_ERROR
   */
  jobs_create: {
    args: {
      form: JobForm;
    };
    result: Record<string, unknown>;
  };
  /**
   * the edited job; status, enabled, retention and exclude patterns stay as stored
   * Errors: as jobs_create
   */
  jobs_update: {
    args: {
      id: string;
      form: JobForm;
    };
    result: Record<string, unknown>;
  };
  /**
   * the stored job as the wizard's form
   * Errors: NOT_SIGNED_IN while nobody is signed in; the service's codes (BACKUP_JOB_NOT_FOUND, ...) with its own message; NETWORK_ERROR
   */
  jobs_edit_form: {
    args: {
      id: string;
    };
    result: JobForm;
  };
  /** Errors: NOT_SIGNED_IN while nobody is signed in; the service's codes (BACKUP_JOB_NOT_FOUND, ...) with its own message; NETWORK_ERROR */
  jobs_delete: {
    args: {
      id: string;
    };
    result: null;
  };
  /**
   * the job record after the change
   * Errors: NOT_SIGNED_IN while nobody is signed in; the service's codes (BACKUP_JOB_NOT_FOUND, ...) with its own message; NETWORK_ERROR
   */
  jobs_pause: {
    args: {
      id: string;
    };
    result: Record<string, unknown>;
  };
  /**
   * the job record after the change
   * Errors: NOT_SIGNED_IN while nobody is signed in; the service's codes (BACKUP_JOB_NOT_FOUND, ...) with its own message; NETWORK_ERROR
   */
  jobs_resume: {
    args: {
      id: string;
    };
    result: Record<string, unknown>;
  };
  /**
   * a run triggered by 'manual' (or 'dry_run'): the new run record; the core carries it out through the engine (a dry run counts what would be backed up and writes nothing) and completes it at the service with its real status; never reported here as finished
   * Errors: NOT_SIGNED_IN while nobody is signed in; VAULT_LOCKED while the vault holds no unlocked repository (a dry run needs none); JOB_RUN_BUSY while a run of the job is in progress; the service's codes (BACKUP_JOB_NOT_FOUND, ...) with its own message; API_CALL_FAILED when the service cannot be reached
   */
  jobs_run: {
    args: {
      id: string;
      dryRun?: boolean;
    };
    result: Record<string, unknown>;
  };
  /** the preset catalogue {types, erp, generic}, the same the service answers at /backup-jobs/presets */
  jobs_presets: {
    args: NoArgs;
    result: Record<string, unknown>;
  };
  /** cards, hints, product forms, quick schedules and the initial form of the new job wizard */
  jobs_wizard_catalogue: {
    args: NoArgs;
    result: WizardCatalogue;
  };
  /**
   * a card or an industry hint chosen: the type, the name (set only while empty) and the cron (the type's recommended one)
   * Errors: JOB_TYPE_SOON for a card marked coming soon; JOB_TYPE_UNKNOWN, JOB_HINT_UNKNOWN
   */
  jobs_wizard_choose: {
    args: {
      form: JobForm;
      type: string;
      hint?: string;
    };
    result: WizardChoice;
  };
  /**
   * the source a type's form adds (PST and system jobs get folder sources)
   * Errors: JOB_SOURCE_INCOMPLETE while a required field is empty; JOB_TYPE_SOON, JOB_TYPE_UNKNOWN
   */
  jobs_wizard_source: {
    args: {
      type: string;
      fields: Record<string, unknown>;
    };
    result: Record<string, unknown>;
  };
  /**
   * GET /snapshots of the signed-in account, in the service's order
   * Errors: API_INVALID_REQUEST for a year outside 1900..2200 or a limit outside 1..100 (nothing is sent); NOT_SIGNED_IN; the service's failures
   */
  snapshots_list: {
    args: {
      document_year?: number | null;
      limit?: number | null;
    };
    result: SnapshotList;
  };
  /**
   * the page-drawn folder chooser: without a path the scope's top folders, else the folders inside one (hidden ones left out); never anything outside the scope
   * Errors: PERMISSION_DENIED for a folder outside the window's file-system scope; FS_READ_FAILED
   */
  folders_list: {
    args: {
      path?: string | null;
    };
    result: FolderListing;
  };
  /** the manual backup view is put on screen; a running backup is shown as it stands */
  backup_enter: {
    args: NoArgs;
    result: BackupReply;
  };
  backup_state: {
    args: NoArgs;
    result: BackupReply;
  };
  /**
   * returns at once; progress, the outcome and the registration at the service arrive as flow_state events. A refused request (no folder, bad identifier or year, locked vault) is the state's error
   * Errors: FLOW_BUSY while a backup runs
   */
  backup_start: {
    args: {
      source: string;
      musavir_id?: string;
      mukellef_id?: string;
      document_year?: number | null;
    };
    result: BackupReply;
  };
  /** stops the engine; no snapshot is recorded */
  backup_cancel: {
    args: NoArgs;
    result: BackupReply;
  };
  /**
   * registers again a snapshot the service refused
   * Errors: FLOW_BUSY while registering
   */
  backup_register: {
    args: NoArgs;
    result: BackupReply;
  };
  /** the restore view is put on screen; a restore under way or waiting for an answer is shown as it stands */
  restore_enter: {
    args: NoArgs;
    result: RestoreReply;
  };
  restore_state: {
    args: NoArgs;
    result: RestoreReply;
  };
  /**
   * restores into a staging folder inside the target, verifies every file, then places them; asks (phase conflict) before anything in the target is replaced
   * Errors: FLOW_BUSY while a restore is under way
   */
  restore_start: {
    args: {
      snapshot_id: string;
      target_dir: string;
    };
    result: RestoreReply;
  };
  /** Errors: FLOW_WRONG_STEP when no conflict waits; INVALID_ARGUMENT for another choice */
  restore_resolve: {
    args: {
      choice: "overwrite" | "keepBoth" | "skip";
    };
    result: RestoreReply;
  };
  /** stops the engine or drops the files waiting for an answer; the target stays as it was */
  restore_cancel: {
    args: NoArgs;
    result: RestoreReply;
  };
  /**
   * GET /restore-requests with the status filter (none for all) and limit 100; rows with their short forms and cut notes, and the four figures counted over the listed rows
   * Errors: NOT_SIGNED_IN; the service's failures
   */
  restore_requests_list: {
    args: {
      status?: RestoreRequestStatus | null;
    };
    result: RestoreRequestList;
  };
  /** the pending count as last read (0 when signed out or before the first answer) and the badge text: "", the count, or "99+" */
  restore_requests_pending: {
    args: NoArgs;
    result: RestoreRequestPending;
  };
  /**
   * the view appeared or went away; while shown, restore_requests_refresh is pushed every 30 seconds
   * Errors: INVALID_ARGUMENT when shown is not a boolean
   */
  restore_requests_watch: {
    args: {
      shown: boolean;
    };
    result: null;
  };
  /**
   * sends the trimmed note or null when empty; an accepted request starts the restore flow (restore is its first state)
   * Errors: RESTORE_REQUEST_NOTES_REQUIRED for a rejection with fewer than 5 characters after trimming; INVALID_ARGUMENT for another status or a note over 500 characters; NOT_SIGNED_IN; the service's failures (409 when no longer pending, 404 when gone)
   */
  restore_requests_respond: {
    args: {
      id: string;
      status: "accepted" | "rejected";
      notes: string;
    };
    result: RestoreRequestAnswer;
  };
  /** a running restore stays in the banner; anything else is cleared */
  restore_request_enter: {
    args: NoArgs;
    result: RestoreRequestReply;
  };
  restore_request_state: {
    args: NoArgs;
    result: RestoreRequestReply;
  };
  /**
   * the folder dialog's answer (null: cancelled, the request stays accepted); starts the verified restore and reports the request completed when it ends well
   * Errors: FLOW_WRONG_STEP when that request is not waiting for a folder
   */
  restore_request_folder: {
    args: {
      request_id: string;
      target_dir: string | null;
    };
    result: RestoreRequestReply;
  };
  /** closes the banner; a running restore goes on and its end shows again */
  restore_request_dismiss: {
    args: NoArgs;
    result: RestoreRequestReply;
  };
  /**
   * usage: compressed sizes of the account's first 100 snapshots (null when the list failed); the master password's last change from the key-derivation record; the build's support channels
   * Errors: NOT_SIGNED_IN
   */
  settings_overview: {
    args: NoArgs;
    result: SettingsOverview;
  };
  /**
   * the account's first 100 jobs and latest 200 runs, each read once more after a failure and counted as empty when it still fails, summed into every panel of the dashboard at the core's now; timeZone is the IANA zone of the local hour and days (default: the machine's)
   * Errors: NOT_SIGNED_IN while nobody is signed in
   */
  dashboard_figures: {
    args: {
      timeZone?: string;
    };
    result: DashboardFigures;
  };
  /**
   * the dashboard's figures read afresh, written as a PDF report at path (replaced when it exists, as the save dialog asked; given a free numbered name instead with keepExisting) and the runs they were computed from as a CSV beside it (the same name ending in .csv, numbered when such a file exists); each written whole or not at all; gives the two paths
   * Errors: NOT_SIGNED_IN while nobody is signed in; INVALID_ARGUMENT for a path that is not absolute or does not end in .pdf; PERMISSION_DENIED for a folder outside the window's file-system scope or the program's data folder; REPORT_FAILED when the document cannot be drawn; FILE_WRITE_FAILED
   */
  dashboard_report: {
    args: {
      path: string;
      keepExisting?: boolean;
      timeZone?: string;
    };
    result: DashboardReport;
  };
  /**
   * one page of a snapshot's folder (path below its root, "" for the root; a file or link lists itself): folders first, then by the column. The engine lists a folder once; further pages and orders are cut from what the core keeps
   * Errors: BROWSE_PATH_NOT_FOUND, BROWSE_SNAPSHOT_NOT_FOUND, BROWSE_INVALID_ARGUMENT (a path with . or .., a page of more than 1000), BROWSE_REPO_LOCKED, BROWSE_ENGINE_FAILED
   */
  browse_list: {
    args: {
      snapshot_id: string;
      path?: string;
      offset?: number;
      limit?: number;
      sort?: "name" | "size" | "mtime";
      descending?: boolean;
    };
    result: BrowsePage;
  };
  /**
   * entries below path whose names hold the pattern (or match it whole with * and ?), case and Turkish marks ignored; the first 1000 (truncated when more matched), paged like a folder
   * Errors: as browse_list; BROWSE_INVALID_ARGUMENT for an empty pattern or one starting with -
   */
  browse_find: {
    args: {
      snapshot_id: string;
      path?: string;
      pattern: string;
      offset?: number;
      limit?: number;
      sort?: "name" | "size" | "mtime";
      descending?: boolean;
    };
    result: BrowsePage;
  };
  /**
   * what was added, removed or changed from one snapshot to the other, depth first by name; the summary counts files and links; at most 5000 changes are listed (truncated)
   * Errors: as browse_list
   */
  browse_diff: {
    args: {
      from: string;
      to: string;
      path?: string;
      offset?: number;
      limit?: number;
    };
    result: BrowseDiff;
  };
  /**
   * the text of a small file, copied by the engine into a private folder, read and removed; the page shows it as text only
   * Errors: BROWSE_PREVIEW_NOT_FILE, BROWSE_PREVIEW_TOO_LARGE (over 512 KiB), BROWSE_PREVIEW_NOT_TEXT, BROWSE_PREVIEW_FAILED; as browse_list
   */
  browse_preview: {
    args: {
      snapshot_id: string;
      path: string;
    };
    result: FilePreview;
  };
  /** the browser is put on screen; a restore of a selection under way or waiting for an answer is shown as it stands */
  browse_restore_enter: {
    args: NoArgs;
    result: RestoreReply;
  };
  browse_restore_state: {
    args: NoArgs;
    result: RestoreReply;
  };
  /**
   * restores the selected entries (paths below the snapshot's root), each into target_dir under its own name, with the restore view's staging, verification and conflict question. An empty selection, two entries with one name or a path outside the snapshot is the state's error
   * Errors: FLOW_BUSY while a restore of a selection is under way; INVALID_ARGUMENT when paths is not a list of texts
   */
  browse_restore_start: {
    args: {
      snapshot_id: string;
      paths: string[];
      target_dir: string;
    };
    result: RestoreReply;
  };
  /** Errors: FLOW_WRONG_STEP when no conflict waits; INVALID_ARGUMENT for another choice */
  browse_restore_resolve: {
    args: {
      choice: "overwrite" | "keepBoth" | "skip";
    };
    result: RestoreReply;
  };
  /** stops the engine or drops the files waiting for an answer; the target stays as it was */
  browse_restore_cancel: {
    args: NoArgs;
    result: RestoreReply;
  };
  /** browser mode's notices of critical notifications, in the order they were shown; always empty in the window, where the desktop's notification area shows them */
  desktop_notifications_list: {
    args: NoArgs;
    result: DesktopNotices;
  };
  /**
   * the user opened a notice of the list: the window comes to the front, the notice leaves the list and the notification is marked read at the service; an id not listed does nothing
   * Errors: INVALID_ARGUMENT when id is not a non-empty text
   */
  desktop_notification_open: {
    args: {
      id: string;
    };
    result: null;
  };
  /**
   * the notice leaves the list; the notification stays unread
   * Errors: INVALID_ARGUMENT when id is not a non-empty text
   */
  desktop_notification_dismiss: {
    args: {
      id: string;
    };
    result: null;
  };
  /**
   * a device without its repository fills it from the account's offsite copy (the repository password derived from the unlocked master key), connects to it and keeps the target for the copies to come; a failure stays on the step as offsiteError {code, field}: the OFFSITE_* codes of offsite_save for the fields, OFFSITE_AUTH_FAILED, OFFSITE_BUCKET_NOT_FOUND, OFFSITE_UNREACHABLE, OFFSITE_NO_REPOSITORY (nothing at the bucket and prefix), OFFSITE_WRONG_PASSWORD (the copy is another master password's), OFFSITE_TARGET_IN_USE, OFFSITE_SYNC_FAILED
   * Errors: FLOW_BUSY while another step runs; FLOW_WRONG_STEP outside the repository step
   */
  setup_restore_offsite: {
    args: {
      endpoint: string;
      bucket: string;
      region?: string;
      prefix?: string;
      accessKeyId: string;
      secretAccessKey: string;
      disableTls?: boolean;
    };
    result: SetupReply;
  };
  /**
   * the signed-in account's offsite target (its secret key never: secretSet only), whether a copy runs or waits, the last copy's record (kept in the core's store) and the line the settings and the dashboard show
   * Errors: NOT_SIGNED_IN
   */
  offsite_status: {
    args: NoArgs;
    result: OffsiteStatus;
  };
  /**
   * adds or changes the target: endpoint host[:port] (a pasted scheme is dropped), bucket, optional region and prefix (made a folder), access key id, TLS on unless disableTls; the secret key is sealed under the master key at once and never given back; left out, the stored one stays. Moving to another endpoint, bucket or prefix forgets the last copy's record
   * Errors: NOT_SIGNED_IN; OFFSITE_ENDPOINT_INVALID, OFFSITE_BUCKET_INVALID, OFFSITE_REGION_INVALID, OFFSITE_PREFIX_INVALID, OFFSITE_ACCESS_KEY_INVALID, OFFSITE_SECRET_INVALID (details.field names the field); OFFSITE_SECRET_REQUIRED for a new target or a new access key id without its secret key; OFFSITE_VAULT_LOCKED; OFFSITE_STORE_FAILED
   */
  offsite_save: {
    args: {
      endpoint: string;
      bucket: string;
      region?: string;
      prefix?: string;
      accessKeyId: string;
      secretAccessKey?: string;
      disableTls?: boolean;
    };
    result: OffsiteStatus;
  };
  /**
   * forgets the target, its sealed secret key and the last copy's record; the copy at the target is left as it is
   * Errors: NOT_SIGNED_IN; OFFSITE_STORE_FAILED
   */
  offsite_remove: {
    args: NoArgs;
    result: OffsiteStatus;
  };
  /**
   * asks for a copy now (the first copy, or a test of the target); it runs in the background after the runs in progress, and its end arrives as offsite_changed
   * Errors: NOT_SIGNED_IN; OFFSITE_NOT_CONFIGURED
   */
  offsite_sync_now: {
    args: NoArgs;
    result: OffsiteStatus;
  };
}

/** Every event the core pushes, with its payload. */
export interface CoreEvents {
  session_changed: SessionState;
  vault_changed: VaultState;
  /** the state of a flow while one of its steps runs */
  flow_state: SetupFlowEvent | UnlockFlowEvent | BackupFlowEvent | RestoreFlowEvent | RestoreRequestFlowEvent | BrowseRestoreFlowEvent;
  progress: Record<string, unknown>;
  /** a new pending count for the navigation badge (read every 60 seconds while signed in; 0 at sign-out) */
  restore_requests_pending: RestoreRequestPending;
  /** the restore-request lists are due again: every 30 seconds while the view is shown, and after a restore was reported completed */
  restore_requests_refresh: Record<string, unknown>;
  /** browser mode's list of notices changed: a critical notification was shown, opened or dismissed, or the account signed out */
  desktop_notifications_changed: DesktopNotices;
  /** the update package arriving (plugin:updater|download, download_and_install), at most once per percent */
  update_progress: UpdateProgress;
  /** a copy began or ended, or the target changed */
  offsite_changed: OffsiteStatus;
  /** a backup run ended (scheduled, manual or dry), after the restore drill that followed it; ids and status only. The dashboard and the job views read afresh */
  run_finished: RunFinished;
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
  "jobs_list",
  "jobs_detail",
  "jobs_runs",
  "jobs_create",
  "jobs_update",
  "jobs_edit_form",
  "jobs_delete",
  "jobs_pause",
  "jobs_resume",
  "jobs_run",
  "jobs_presets",
  "jobs_wizard_catalogue",
  "jobs_wizard_choose",
  "jobs_wizard_source",
  "snapshots_list",
  "folders_list",
  "backup_enter",
  "backup_state",
  "backup_start",
  "backup_cancel",
  "backup_register",
  "restore_enter",
  "restore_state",
  "restore_start",
  "restore_resolve",
  "restore_cancel",
  "restore_requests_list",
  "restore_requests_pending",
  "restore_requests_watch",
  "restore_requests_respond",
  "restore_request_enter",
  "restore_request_state",
  "restore_request_folder",
  "restore_request_dismiss",
  "settings_overview",
  "dashboard_figures",
  "dashboard_report",
  "browse_list",
  "browse_find",
  "browse_diff",
  "browse_preview",
  "browse_restore_enter",
  "browse_restore_state",
  "browse_restore_start",
  "browse_restore_resolve",
  "browse_restore_cancel",
  "desktop_notifications_list",
  "desktop_notification_open",
  "desktop_notification_dismiss",
  "setup_restore_offsite",
  "offsite_status",
  "offsite_save",
  "offsite_remove",
  "offsite_sync_now",
];
export const EVENT_NAMES: readonly EventName[] = [
  "session_changed",
  "vault_changed",
  "flow_state",
  "progress",
  "restore_requests_pending",
  "restore_requests_refresh",
  "desktop_notifications_changed",
  "update_progress",
  "offsite_changed",
  "run_finished",
];
