// English texts of the restore drills (keys under desktop.jobs.drill): the Turkish file's keys, translated.
import type { drill as drillTr } from "../tr/drill";
import type { Texts } from "../../texts";

export const drill: Texts<typeof drillTr> = {
  passed: "last restore test: {when}, {verified}/{checked} files verified",
  failed: "last restore test failed: {when}, {verified}/{checked} files verified",
  none: "No restore test yet; the first one runs by itself after a scheduled backup.",
  warning: "{job}: some files restored from the backup could not be verified. Check that the backups are sound.",
  failures: "Files not verified:",
  moreFailures: "… and {count} more files",
  openJob: "Open the job",
};
