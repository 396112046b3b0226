// Turkish texts of the restore view.

export const restore = {
  title: "Geri yükle",
  subtitle: "Bir yedek seçin, hedef klasör belirleyin. İşlem cihazınızda gerçekleşir; veriler şifresi açılırken sunucudan geçmez.",
  selectLabel: "Yedek seç",
  selectPlaceholder: "— seçin —",
  loading: "Yedekler yükleniyor…",
  empty: "Geri yüklenebilir yedek yok.",
  targetLabel: "Hedef klasör",
  targetPlaceholder: "Henüz seçilmedi",
  pickFolder: "Klasör seç",
  pickerTitle: "Geri yükleme hedefi",
  start: "Başlat",
  running: "Geri yükleniyor…",
  done: "Geri yükleme tamamlandı (Faz 1 PoC).",
  errorRequired: "Snapshot ve hedef klasör seçilmeli",
} as const;
