// English texts of the update banner: the Turkish file's keys, translated.
import type { updater as updaterTr } from "../tr/updates";
import type { Texts } from "../../texts";

export const updater: Texts<typeof updaterTr> = {
  availableTitle: "Zelvora has been updated.",
  availableBody: "Version {version} is ready — update now? (1-2 min; active jobs are unaffected.)",
  installNow: "Update now",
  snooze: "Remind me later",
  downloading: "Downloading update and running security check…",
  ready: "Ready. The app will restart in a few seconds.",
  error: "Update failed",
  dismiss: "Dismiss",
};
