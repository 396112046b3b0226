// Turkish texts of the manual backup view.

export const backup = {
  title: "Yeni yedek",
  subtitle: "Yedeklenecek klasörü seçin ve etiketleri girin. Veriler cihazınızda şifrelenir, sunucu plaintext görmez.",
  folderLabel: "Klasör",
  folderPlaceholder: "Henüz seçilmedi",
  pickFolder: "Klasör seç",
  pickerTitle: "Yedeklenecek klasörü seç",
  musavirIdLabel: "Müşavir ID (opsiyonel)",
  mukellefIdLabel: "Mükellef ID (opsiyonel)",
  documentYearLabel: "Belge yılı (opsiyonel)",
  start: "Yedeği başlat",
  cancel: "Vazgeç",
  running: "Yedek alınıyor… (Faz 1 PoC)",
  done: "Yedek tamamlandı. (Faz 1 PoC — backend kaydı Faz 2'de)",
  errorPickFirst: "Önce bir klasör seçin",
} as const;
