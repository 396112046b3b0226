// English texts of restore requests and the frame's pending badge: the Turkish file's keys, translated.
import type { restoreRequests as restoreRequestsTr } from "../tr/restore-requests";
import type { Texts } from "../../texts";

export const restoreRequests: Texts<typeof restoreRequestsTr> = {
  title: "Restore Requests",
  subtitle: "Approve or reject restore requests sent from mobile devices.",
  kpis: {
    pending: "Pending",
    last24h: "Last 24h",
    accepted: "Accepted",
    completed: "Completed",
  },
  filters: {
    all: "All",
    statusLabel: "Status",
  },
  status: {
    pending: "Pending",
    accepted: "Accepted",
    rejected: "Rejected",
    completed: "Completed",
    expired: "Expired",
  },
  table: {
    requestedAt: "Requested at",
    snapshot: "Snapshot",
    device: "Device",
    status: "Status",
    notes: "Notes",
  },
  empty: {
    title: "No restore requests yet",
    body: "When a user sends a restore request from the mobile app, it will appear here. Your approval is recorded in the audit log.",
  },
  detail: {
    title: "Request details",
    snapshotIdLabel: "Snapshot ID",
    deviceLabel: "Device",
    deviceNone: "— (no device specified)",
    requestedByLabel: "Requested by",
    requestedAtLabel: "Requested at",
    respondedAtLabel: "Responded at",
    completedAtLabel: "Completed at",
    expiresAtLabel: "Expires at",
    notesLabel: "Notes",
    notesEmpty: "— (no note)",
  },
  actions: {
    accept: "Accept",
    reject: "Reject",
    close: "Close",
  },
  respondAccept: {
    title: "Accept request",
    body: "Accepting confirms restore authorization for this snapshot. The actual Kopia restore flow starts in the next step.",
    notesPlaceholder: "Note (optional)",
    confirm: "Accept",
  },
  respondReject: {
    title: "Reject request",
    body: "Provide a reason for rejection. The user will see this status via notification.",
    notesPlaceholder: "Reason for rejection (required)",
    notesRequired: "Rejection reason is required (at least 5 characters).",
    confirm: "Reject",
  },
  toast: {
    error: "Operation failed: {message}",
  },
  polling: {
    info: "List refreshes every 30 seconds.",
  },
  load: {
    loading: "Loading…",
    error: "Could not load list. Try again.",
    retry: "Retry",
  },
  nav: {
    badgeAriaLabel: "Pending restore requests: {count}",
  },
  restoreFlow: {
    starting: "Starting restore…",
    running: "Restoring: %{percent}%",
    runningNoPercent: "Restoring…",
    completed: "Restore complete: {snapshot} → {target}",
    failed: "Restore failed: {message}",
    cancelled: "No folder selected; the request was accepted but Kopia restore was not started.",
    repoLocked: "Repo locked: unlock the master password first (refresh your session).",
    pickerTitle: "Choose a folder to restore into",
    verifying: "Checking the restored files: %{percent}%",
    verifyingNoPercent: "Checking the restored files…",
    placing: "Placing the files into the folder…",
    keptBoth: "{count} file(s) already in the folder were kept; the restored copies were saved under new names.",
  },
};
