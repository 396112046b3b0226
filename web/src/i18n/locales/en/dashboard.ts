// English texts of the dashboard (its keys live under desktop.jobs.dashboard): the Turkish file's keys, translated.
import type { dashboard as dashboardTr } from "../tr/dashboard";
import type { Texts } from "../../texts";

export const dashboard: Texts<typeof dashboardTr> = {
  trendTitle: "30-day Backup Trend",
  nextRunsTitle: "Next Backups",
  nextRunsSubtitle: "Within 24 hours",
  activityTitle: "Recent Activity",
  report: {
    pickerTitle: "Save the dashboard report",
    saving: "Preparing the report…",
    saved: "Report saved: {pdf} · Run list: {csv}",
    outsideScope: "The report can only be saved in the Documents, Desktop or Downloads folder.",
    failed: "The report could not be saved: {message}",
  },
};
