// Turkish texts of the frame: navigation, help button and sign-out.

export const nav = {
  dashboard: "Panel",
  backupNew: "Yeni Yedek",
  snapshots: "Yedekler",
  restore: "Geri Yükle",
  restoreRequests: "Geri Yükle İstekleri",
  settings: "Ayarlar",
  logout: "Çıkış",
  help: "Yardım",
} as const;
