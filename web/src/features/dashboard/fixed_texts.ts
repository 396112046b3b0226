// The dashboard's own texts that are not catalogue texts: fixed Turkish,
// shown in both languages like the figures' texts the core writes.
export const FIXED = {
  report: "📊 Rapor İndir",
  newJob: "+ Yeni Görev",
  alarmAction: "Detayları Gör",
  offsiteAction: "Ayarlara Git",
  live: "● Canlı",
  welcome: {
    id: "dashboard-empty-welcome",
    title: "İlk yedeğine başlayalım mı?",
    body: "Sol üstten \"Yedek Görevleri\" → \"+ Yeni Görev\" ile başla. Logo, Mikro, Eta, Netsis kullanıyorsan preset'ler kurulum yolunu otomatik doldurur. F1 tuşuyla her zaman yardım açabilirsin.",
    action: "Yardım Merkezi (F1)",
  },
} as const;
