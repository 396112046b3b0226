// Turkish texts of the help drawer and the onboarding tour.

export const help = {
  drawerTitle: "Yardım Merkezi",
  drawerSubtitle: "{shortcut} ile her zaman açabilirsiniz",
  close: "Kapat",
  back: "Geri",
  searchPlaceholder: "🔍 Yardım ara (örn. \"logo yedek\", \"kvkk\")…",
  categoryAll: "Tümü",
  featuredTitle: "Bu Sayfada İşine Yarar",
  noResults: "Eşleşen makale bulunamadı. Farklı kelime deneyin veya \"Tümü\" sekmesine geçin.",
  footerHint: "Esc ile kapat · Cmd/Ctrl+F arama",
  readMore: "Detaylı oku (yeni sekme)",
} as const;

export const tour = {
  skip: "Atla",
  back: "Geri",
  next: "Sonraki",
  finish: "Bitir",
  step1: {
    title: "Zelvora'ya hoş geldin",
    body: "Mali müşavir, hukuk bürosu, e-ticaret, klinik veya KOBİ — işin neyse, dosyaların ve veritabanların uçtan uca şifrelenir. Birkaç adımda gezdirelim.",
  },
  step2: {
    title: "Yedek Görevleri",
    body: "Tüm yedek görevlerini buradan yönetirsin: WordPress, Logo / Mikro / Eta / Netsis, klinik yazılımları, Outlook PST, UYAP klasörü, basit \"Belgelerim\".",
  },
  step3: {
    title: "Yeni Görev Oluştur",
    body: "Sektörünü seç (WooCommerce, hukuk, diş hekimi, vb.), yolu göster, sıklığı seç. Tek tıkla preset; her şeyi senin için doldururuz.",
  },
  step4: {
    title: "İlk Yedeğin 1 Saatte Hazır",
    body: "Görevi kaydeder kaydetmez ilk yedek başlar. Dosya boyutuna göre 5-60 dk arası tamamlanır; sonraki yedekler değişen kısımları aldığı için çok daha hızlıdır (1-3 dk).",
  },
  step5: {
    title: "Sektör İpucu Her Zaman Yakında",
    body: "F1 veya bu \"?\" butonu yardım merkezini açar. Sektör rehberleri: WooCommerce, hukuk bürosu, diş hekimi, e-ticaret panel, mali müşavir akışları.",
  },
} as const;
