// English texts of the manual backup view: the Turkish file's keys, translated.
import type { backup as backupTr } from "../tr/backup";
import type { Texts } from "../../texts";

export const backup: Texts<typeof backupTr> = {
  title: "New backup",
  subtitle: "Pick the folder to back up and add tags. Data is encrypted on your device; the server never sees plaintext.",
  folderLabel: "Folder",
  folderPlaceholder: "Not selected",
  pickFolder: "Pick folder",
  pickerTitle: "Select folder to back up",
  musavirIdLabel: "Accountant ID (optional)",
  mukellefIdLabel: "Taxpayer ID (optional)",
  documentYearLabel: "Document year (optional)",
  start: "Start backup",
  cancel: "Cancel",
  running: "Backing up… (Phase 1 PoC)",
  done: "Backup completed. (Phase 1 PoC — backend record in Phase 2)",
  errorPickFirst: "Please pick a folder first",
};
