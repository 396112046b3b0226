// Turkish texts of the dashboard (its keys live under desktop.jobs.dashboard).

export const dashboard = {
  trendTitle: "30 Gün Yedek Trendi",
  nextRunsTitle: "Sonraki Yedekler",
  nextRunsSubtitle: "24 saat içinde",
  activityTitle: "Son Aktiviteler",
  report: {
    pickerTitle: "Panel raporunu kaydet",
    saving: "Rapor hazırlanıyor…",
    saved: "Rapor kaydedildi: {pdf} · Çalışma listesi: {csv}",
    outsideScope: "Rapor yalnızca Belgeler, Masaüstü veya İndirilenler klasörüne kaydedilebilir.",
    failed: "Rapor kaydedilemedi: {message}",
  },
} as const;
