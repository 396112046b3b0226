// Turkish texts of the snapshot list.

export const snapshots = {
  title: "Yedekler",
  yearLabel: "Yıl",
  yearAll: "Tümü",
  loading: "Yükleniyor…",
  fetchError: "Liste alınamadı",
  emptyTitle: "Yedek bulunmuyor",
  emptyHint: "Filtreyi temizleyin veya yeni bir yedek alın.",
  headers: {
    id: "ID",
    source: "Kaynak",
    year: "Yıl",
    size: "Boyut",
    status: "Durum",
    completedAt: "Tamamlanma",
  },
} as const;
