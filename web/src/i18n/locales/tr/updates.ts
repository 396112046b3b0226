// Turkish texts of the update banner.

export const updater = {
  availableTitle: "Zelvora güncellendi.",
  availableBody: "Sürüm {version} hazır — şimdi güncelleyelim mi? (1-2 dk sürer, açık görevler etkilenmez.)",
  installNow: "Şimdi güncelle",
  snooze: "Sonra hatırlat",
  downloading: "Güncelleme indiriliyor ve güvenlik kontrolü yapılıyor…",
  ready: "Hazır. Uygulama birkaç saniye içinde yeniden başlayacak.",
  error: "Güncelleme alınamadı",
  dismiss: "Kapat",
} as const;
