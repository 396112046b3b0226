// Turkish texts of the dashboard (its keys live under desktop.jobs.dashboard).

export const dashboard = {
  trendTitle: "30 Gün Yedek Trendi",
  nextRunsTitle: "Sonraki Yedekler",
  nextRunsSubtitle: "24 saat içinde",
  activityTitle: "Son Aktiviteler",
} as const;
