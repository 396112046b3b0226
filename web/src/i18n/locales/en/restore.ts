// English texts of the restore view: the Turkish file's keys, translated.
import type { restore as restoreTr } from "../tr/restore";
import type { Texts } from "../../texts";

export const restore: Texts<typeof restoreTr> = {
  title: "Restore",
  subtitle: "Pick a backup and target folder. The operation runs on your device; data is decrypted locally and never passes through the server.",
  selectLabel: "Select backup",
  selectPlaceholder: "— select —",
  loading: "Loading backups…",
  empty: "No restorable backups.",
  targetLabel: "Target folder",
  targetPlaceholder: "Not selected",
  pickFolder: "Pick folder",
  pickerTitle: "Restore destination",
  start: "Start",
  running: "Restoring…",
  done: "Restore completed (Phase 1 PoC).",
  errorRequired: "Snapshot and target folder are required",
};
