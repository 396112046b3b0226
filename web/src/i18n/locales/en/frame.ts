// English texts of the frame: navigation, help button and sign-out: the Turkish file's keys, translated.
import type { nav as navTr } from "../tr/frame";
import type { Texts } from "../../texts";

export const nav: Texts<typeof navTr> = {
  dashboard: "Dashboard",
  backupNew: "New Backup",
  snapshots: "Backups",
  restore: "Restore",
  restoreRequests: "Restore Requests",
  settings: "Settings",
  logout: "Sign out",
  help: "Help",
};
