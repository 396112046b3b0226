// Turkish texts of restore requests and the frame's pending badge.

export const restoreRequests = {
  title: "Geri Yükle İstekleri",
  subtitle: "Mobil cihazdan gelen geri yükleme taleplerini buradan onaylayın veya reddedin.",
  kpis: {
    pending: "Bekleyen istek",
    last24h: "Son 24 saatte gelen",
    accepted: "Kabul edildi",
    completed: "Tamamlandı",
  },
  filters: {
    all: "Tümü",
    statusLabel: "Durum",
  },
  status: {
    pending: "Bekliyor",
    accepted: "Kabul edildi",
    rejected: "Reddedildi",
    completed: "Tamamlandı",
    expired: "Süresi doldu",
  },
  table: {
    requestedAt: "İstek zamanı",
    snapshot: "Snapshot",
    device: "Cihaz",
    status: "Durum",
    notes: "Not",
  },
  empty: {
    title: "Henüz geri yükle isteği yok",
    body: "Mobil uygulamadan kullanıcı bir snapshot için geri yükleme isteği gönderdiğinde burada listelenir. Onayınız mali müşavir denetim izine kaydedilir.",
  },
  detail: {
    title: "İstek detayı",
    snapshotIdLabel: "Snapshot ID",
    deviceLabel: "Cihaz",
    deviceNone: "— (cihaz belirtilmedi)",
    requestedByLabel: "İsteyen",
    requestedAtLabel: "İstek zamanı",
    respondedAtLabel: "Yanıt zamanı",
    completedAtLabel: "Tamamlanma zamanı",
    expiresAtLabel: "Son geçerlilik",
    notesLabel: "Not",
    notesEmpty: "— (not yok)",
  },
  actions: {
    accept: "Kabul et",
    reject: "Reddet",
    close: "Kapat",
  },
  respondAccept: {
    title: "İsteği kabul et",
    body: "Bu kabul, snapshot için geri yükleme yetkisi verdiğinizi onaylar. Kopia ile gerçek geri yükleme akışı bir sonraki adımda başlar.",
    notesPlaceholder: "Not (isteğe bağlı)",
    confirm: "Kabul et",
  },
  respondReject: {
    title: "İsteği reddet",
    body: "Reddetme nedenini yazın. Kullanıcı bildirim ile durumu görür.",
    notesPlaceholder: "Reddetme nedeni (zorunlu)",
    notesRequired: "Reddetme nedeni zorunludur (en az 5 karakter).",
    confirm: "Reddet",
  },
  toast: {
    error: "İşlem başarısız: {message}",
  },
  polling: {
    info: "Liste her 30 saniyede bir yenilenir.",
  },
  load: {
    loading: "Yükleniyor…",
    error: "Liste alınamadı. Yeniden deneyin.",
    retry: "Tekrar dene",
  },
  nav: {
    badgeAriaLabel: "Bekleyen geri yükle isteği: {count}",
  },
  restoreFlow: {
    starting: "Geri yükleme başlatılıyor…",
    running: "Geri yükleme sürüyor: %{percent}%",
    runningNoPercent: "Geri yükleme sürüyor…",
    completed: "Geri yükleme tamamlandı: {snapshot} → {target}",
    failed: "Geri yükleme başarısız: {message}",
    cancelled: "Klasör seçilmedi; istek kabul olarak kaydedildi ancak Kopia geri yüklemesi başlatılmadı.",
    repoLocked: "Repo kilitli: önce master parolayı çözmelisiniz (oturumu yenileyin).",
    pickerTitle: "Geri yükleme için klasör seçin",
    verifying: "Geri yüklenen dosyalar doğrulanıyor: %{percent}%",
    verifyingNoPercent: "Geri yüklenen dosyalar doğrulanıyor…",
    placing: "Dosyalar klasöre yerleştiriliyor…",
    keptBoth: "Klasörde aynı adla bulunan {count} dosyanın yanına geri yüklenen kopya yeni bir adla kaydedildi.",
  },
} as const;
