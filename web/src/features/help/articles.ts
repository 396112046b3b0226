// The help catalogue: its categories and short articles, Turkish first with
// the English translation. Part of the program (no network); each article has
// a longer page on the help site under its externalSlug.
import type { DesktopLocale } from "../../i18n/locales";
import type { Route } from "../../state/nav_store";

export type HelpCategory = "baslangic" | "gorev" | "guvenlik" | "mali-musavir" | "sorun" | "sss";

export interface HelpCategoryInfo {
  id: HelpCategory;
  sign: string;
  label: Record<DesktopLocale, string>;
}

export interface HelpArticleI18n {
  title: string;
  /** One line under the title in lists. */
  summary: string;
  /** One to three paragraphs of plain text. */
  body: readonly string[];
}

export interface HelpArticle {
  id: string;
  category: HelpCategory;
  /** The routes on which the article is featured. */
  relatedRoutes: readonly Route[];
  order: number;
  /** Path of the long page on the help site. */
  externalSlug: string;
  i18n: Record<DesktopLocale, HelpArticleI18n>;
}

/** The help site's address, a build setting (VITE_HELP_SITE_BASE). */
export const HELP_SITE_BASE: string = (import.meta.env.VITE_HELP_SITE_BASE as string | undefined) || "https://zelvora.com.tr/yardim";

/** The long page of an article. */
export function articleUrl(article: HelpArticle): string {
  return `${HELP_SITE_BASE}/${article.externalSlug}`;
}

/** In chip order. */
export const HELP_CATEGORIES: readonly HelpCategoryInfo[] = [
  { id: "baslangic", sign: "🚀", label: { tr: "Başlangıç", en: "Getting Started" } },
  { id: "gorev", sign: "💾", label: { tr: "Yedek Görevleri", en: "Backup Jobs" } },
  { id: "guvenlik", sign: "🔒", label: { tr: "Güvenlik & KVKK", en: "Security & Privacy" } },
  { id: "mali-musavir", sign: "📊", label: { tr: "Mali Müşavir", en: "Accountants" } },
  { id: "sorun", sign: "🛠️", label: { tr: "Sorun Giderme", en: "Troubleshooting" } },
  { id: "sss", sign: "❓", label: { tr: "SSS", en: "FAQ" } },
];

export const HELP_ARTICLES: readonly HelpArticle[] = [
  {
    id: "ilk-yedek",
    category: "baslangic",
    relatedRoutes: ["dashboard", "jobs", "jobs-new"],
    order: 10,
    externalSlug: "baslangic/ilk-yedek-desktop",
    i18n: {
      tr: {
        title: "İlk yedeğinizi 30 saniyede oluşturun",
        summary: "Bir preset ya da klasör seçin, saati onaylayın, kaydedin: ilk yedek hemen başlar.",
        body: [
          "Üst menüden \"Yedek Görevleri\" → \"+ Yeni Görev\" ile sihirbazı açın. Logo, Mikro, Eta veya Netsis kullanıyorsanız ilgili kartı seçin: kurulum yolu ve önerilen yedek saati otomatik dolar; yalnızca veritabanı adını kontrol etmeniz yeterlidir.",
          "Muhasebe programı dışındaki belgeler (beyanname PDF'leri, mükellef evrakı) için \"Klasör\" kartını seçip klasörü gösterin. Görevi kaydettiğiniz anda ilk yedek sıraya alınır; sonraki yedekler yalnızca değişen kısımları gönderdiği için çok daha kısa sürer.",
        ],
      },
      en: {
        title: "Create your first backup in 30 seconds",
        summary: "Pick a preset or a folder, confirm the time, save: the first backup starts right away.",
        body: [
          "Open the wizard from \"Backup Jobs\" → \"+ New Job\" in the top bar. If you use Logo, Mikro, Eta or Netsis, choose its card: the install path and the recommended backup time are filled in for you; you only check the database name.",
          "For documents outside the accounting software (tax return PDFs, client papers) choose the \"Folder\" card and point to the folder. The first backup is queued as soon as you save the job; later backups send only what changed, so they are much shorter.",
        ],
      },
    },
  },
  {
    id: "byos-baglama",
    category: "gorev",
    relatedRoutes: ["settings", "dashboard"],
    order: 15,
    externalSlug: "byos/",
    i18n: {
      tr: {
        title: "Kendi Drive / OneDrive'ınıza yedekleme (BYOS)",
        summary: "Yedekleri kendi bulut alanınızda tutun; şifreleme yine cihazınızda yapılır.",
        body: [
          "BYOS (kendi depolamanı getir) ile yedekleriniz Zelvora sunucusu yerine ofisinizin Google Drive veya OneDrive hesabında durur. Dosyalar buluta gitmeden önce cihazınızda şifrelenir; bulut sağlayıcısı da Zelvora da içeriği okuyamaz.",
          "Cihazınızı değiştirir ya da sıfırlarsanız yedekler bulutta kalır: yeni cihazda oturum açıp master parolanızı girdiğinizde erişiminiz geri gelir. Kullanılan alanı bulut sağlayıcınızın panelinden ayrıca takip edin.",
        ],
      },
      en: {
        title: "Back up to your own Drive / OneDrive (BYOS)",
        summary: "Keep the backups in your own cloud space; encryption still happens on your device.",
        body: [
          "With BYOS (bring your own storage) your backups live in your office's Google Drive or OneDrive account instead of Zelvora's servers. Files are encrypted on your device before they reach the cloud; neither the cloud provider nor Zelvora can read them.",
          "If you replace or reset your computer, the backups stay in the cloud: sign in on the new device and enter your master password to reach them again. Track the space used in your cloud provider's own panel.",
        ],
      },
    },
  },
  {
    id: "master-parola",
    category: "guvenlik",
    relatedRoutes: ["setup"],
    order: 20,
    externalSlug: "kvkk/aydinlatma",
    i18n: {
      tr: {
        title: "Master parola nedir, neden kritik?",
        summary: "Yedeklerinizi açan anahtar bu paroladan türetilir; Zelvora onu hiçbir zaman bilmez.",
        body: [
          "Master parola, yedeklerinizi şifreleyen anahtarın kaynağıdır. Anahtar yalnızca cihazınızda, parolanızdan türetilir; ne parola ne de anahtar Zelvora'ya gönderilir. Bu yüzden sunucularımız ele geçirilse bile yedekleriniz okunamaz.",
          "Aynı nedenle Zelvora master parolanızı sıfırlayamaz veya size geri veremez. Uzun, başka yerde kullanmadığınız bir parola seçin ve kurulumda gösterilen kurtarma anahtarını kağıda yazıp kasada saklayın.",
        ],
      },
      en: {
        title: "What is a master password and why does it matter?",
        summary: "The key that opens your backups is derived from it; Zelvora never knows it.",
        body: [
          "The master password is the source of the key that encrypts your backups. The key is derived from your password on your device only; neither the password nor the key is ever sent to Zelvora. Even if our servers were breached, your backups could not be read.",
          "For the same reason Zelvora cannot reset your master password or give it back to you. Choose a long password you use nowhere else, and write the recovery key shown during setup on paper and keep it in a safe.",
        ],
      },
    },
  },
  {
    id: "kvkk-uyumu",
    category: "guvenlik",
    relatedRoutes: [],
    order: 30,
    externalSlug: "kvkk/aydinlatma",
    i18n: {
      tr: {
        title: "KVKK uyumluluğu — verileriniz nasıl korunuyor?",
        summary: "Uçtan uca şifreleme, veri sorumlusu olarak sizin kontrolünüz ve ilgili kişi hakları.",
        body: [
          "Mükelleflerinizin kişisel verileri yedeklenmeden önce cihazınızda şifrelenir; Zelvora yalnızca okuyamadığı şifreli veriyi ve hesabınızın işletim bilgilerini (görev adları, yedek zamanları, boyutlar) saklar. Veri sorumlusu olarak hangi verinin yedekleneceğine siz karar verirsiniz.",
          "İlgili kişilerin bilgi alma, düzeltme ve silme talepleri için hesabınızdan KVKK talebi oluşturabilirsiniz. Saklama süresi dolan yedekler görevin saklama kuralına göre otomatik olarak silinir.",
        ],
      },
      en: {
        title: "KVKK / GDPR compliance — how is your data protected?",
        summary: "End-to-end encryption, your control as data controller, and data subjects' rights.",
        body: [
          "Your clients' personal data is encrypted on your device before it is backed up; Zelvora keeps only encrypted data it cannot read and the operating details of your account (job names, backup times, sizes). As the data controller you decide what is backed up.",
          "For data subjects' requests to access, correct or erase their data you can open a KVKK request from your account. Backups past their retention are removed automatically by the job's retention rule.",
        ],
      },
    },
  },
  {
    id: "logo-mikro-eta",
    category: "mali-musavir",
    relatedRoutes: ["jobs", "jobs-new"],
    order: 40,
    externalSlug: "mali-musavir/",
    i18n: {
      tr: {
        title: "Logo / Mikro / Eta / Netsis için doğru saat seçimi",
        summary: "Program kapalıyken yedek alın: önerilen saatler ve yoğun dönem ipuçları.",
        body: [
          "Muhasebe veritabanı, kimse fiş girmezken yedeklenmelidir. Presetler bu yüzden mesai sonrasını önerir: Logo için hafta içi 22:00, Mikro için 23:00, Eta için 21:30, Netsis için 20:00. Birden fazla firma kullanıyorsanız saatleri yarım saat arayla dağıtın.",
          "Beyanname haftalarında geç saate kadar çalışıyorsanız yedek saatini gece yarısı sonrasına kaydırın. Bilgisayar o saatte kapalıysa kaçırılan yedek, program açıldığında alınır.",
        ],
      },
      en: {
        title: "Choosing the right schedule for Logo / Mikro / Eta / Netsis",
        summary: "Back up while nobody is posting: recommended times and busy-season tips.",
        body: [
          "An accounting database should be backed up while nobody is entering vouchers. That is why the presets suggest after-hours times: weekdays 22:00 for Logo, 23:00 for Mikro, 21:30 for Eta, 20:00 for Netsis. If you run several companies, spread the times half an hour apart.",
          "If you work late in tax-return weeks, move the backup past midnight. If the computer is off at that time, the missed backup runs when the program starts.",
        ],
      },
    },
  },
  {
    id: "beyanname-yedek",
    category: "mali-musavir",
    relatedRoutes: [],
    order: 50,
    externalSlug: "mali-musavir/",
    i18n: {
      tr: {
        title: "Beyanname dönemi yedek hazırlık takvimi",
        summary: "KDV, muhtasar, geçici vergi ve e-Defter tarihlerinden önce yedeklerinizi kontrol edin.",
        body: [
          "Ayın 15'i ile 25'i arası muhasebe bürolarının en yoğun dönemidir. Geçici vergi ve e-Defter için 15'inden, KDV ve muhtasar beyannameleri için 26'sından önce ilgili programın son yedeğinin başarılı olduğunu Panel'deki \"Beyanname Yedek Hazırlığı\" kartlarından kontrol edin.",
          "Beyanname verilmeden hemen önce elle bir yedek almak, son dakika düzeltmelerini de güvenceye alır. Hata veren bir görev varsa Panel'deki uyarı şeridinden ayrıntısına gidin.",
        ],
      },
      en: {
        title: "Tax declaration backup calendar",
        summary: "Check your backups before the VAT, withholding, provisional tax and e-ledger dates.",
        body: [
          "The 15th to the 25th of each month is the busiest time for accounting offices. Before the 15th (provisional tax, e-ledger) and the 26th (VAT and withholding returns) check on the Dashboard's \"Tax return backup readiness\" cards that the last backup of each program succeeded.",
          "A manual backup right before filing secures last-minute corrections too. If a job reports an error, follow the Dashboard's alert strip to its details.",
        ],
      },
    },
  },
  {
    id: "parola-unutuldu",
    category: "sorun",
    relatedRoutes: ["setup"],
    order: 60,
    externalSlug: "sss/guvenlik",
    i18n: {
      tr: {
        title: "Master parolamı unuttum, ne yapmalıyım?",
        summary: "Zelvora parolayı sıfırlayamaz; erişimi kurtarma anahtarınızla geri alırsınız.",
        body: [
          "Master parola hiçbir yerde saklanmadığı için \"parolamı sıfırla\" seçeneği yoktur. Kurulumda gösterilen 52 karakterlik kurtarma anahtarı (13 grup × 4 karakter) hesabınıza yeniden erişmenin tek yoludur.",
          "Kurtarma anahtarınızı hazır edin ve destek ekibimize yazın; kimliğinizi doğruladıktan sonra erişimi geri alma adımlarında size eşlik ederiz. Bu masaüstü uygulamasında kurtarma anahtarının girildiği bir ekran yoktur; anahtarı kimseyle e-posta üzerinden paylaşmayın.",
          "Kurtarma anahtarınız da yoksa şifreli yedekler açılamaz. Yeni bir master parola ile baştan kurulum yapıp yeni yedekler almanız gerekir.",
        ],
      },
      en: {
        title: "I forgot my master password — what now?",
        summary: "Zelvora cannot reset it; you regain access with your recovery key.",
        body: [
          "The master password is stored nowhere, so there is no \"reset my password\" option. The 52-character recovery key shown during setup (13 groups of 4) is the only way back into your account.",
          "Have your recovery key at hand and write to our support team; once your identity is confirmed we guide you through regaining access. This desktop program has no screen where the recovery key is typed; never share the key by e-mail.",
          "Without the recovery key the encrypted backups cannot be opened. You then set up again with a new master password and take new backups.",
        ],
      },
    },
  },
  {
    id: "kopia-hatasi",
    category: "sorun",
    relatedRoutes: ["jobs", "job-detail", "snapshots"],
    order: 70,
    externalSlug: "sss/",
    i18n: {
      tr: {
        title: "Yedek alırken hata aldım, nasıl çözerim?",
        summary: "En sık hatalar: kaynağa erişilemiyor, dosya kilitli, disk dolu — ne yapacağınız.",
        body: [
          "Görev ayrıntısındaki geçmişte hata kodunu görürsünüz. SOURCE_UNAVAILABLE, klasör ya da ağ sürücüsü o anda erişilemez demektir: yolu kontrol edin, ağ sürücüsünün bağlı olduğundan emin olun. Okunamayan tek tük dosyalar yedeği durdurmaz; uyarı olarak listelenir.",
          "Muhasebe programı açıkken veritabanı dosyaları kilitli olabilir; yedek saatini programın kapalı olduğu bir saate alın. Disk dolu hatasında bilgisayarda yer açın veya saklama süresini kısaltın.",
          "Sorun sürerse görev ayrıntısından \"Şimdi çalıştır\" ile tekrar deneyin; yine olmazsa hata kodunu destek ekibine iletin.",
        ],
      },
      en: {
        title: "I got an error while backing up — how to fix it?",
        summary: "The usual errors: source unavailable, file locked, disk full — and what to do.",
        body: [
          "The job detail's history shows the error code. SOURCE_UNAVAILABLE means the folder or network drive could not be reached at the time: check the path and make sure the network drive is connected. A few unreadable files do not stop a backup; they are listed as a warning.",
          "While the accounting program is open its database files may be locked; move the backup to a time when it is closed. On a disk-full error free up space on the computer or shorten the retention.",
          "If the problem persists, try again with \"Run now\" on the job detail; if it still fails, send the error code to our support team.",
        ],
      },
    },
  },
  {
    id: "kisayollar",
    category: "sss",
    relatedRoutes: [],
    order: 80,
    externalSlug: "sss/",
    i18n: {
      tr: {
        title: "Klavye kısayolları",
        summary: "F1 yardım, Esc kapat, Ctrl/Cmd+F yardımda ara ve tanıtım turunun tuşları.",
        body: [
          "F1 yardım merkezini her yerden açar ve kapatır; yazı alanında değilken \"?\" tuşu da aynı işi görür. Yardım merkezi açıkken Esc kapatır, Ctrl+F (Mac'te Cmd+F) arama kutusuna gider.",
          "Tanıtım turunda sağ ok veya Enter sonraki adıma, sol ok önceki adıma geçer; Esc turu kapatır ve bir sonraki açılışta tur yeniden başlar.",
        ],
      },
      en: {
        title: "Keyboard shortcuts",
        summary: "F1 help, Esc close, Ctrl/Cmd+F search help, and the tour's keys.",
        body: [
          "F1 opens and closes the help center anywhere; outside a text field the \"?\" key does the same. While the help center is open, Esc closes it and Ctrl+F (Cmd+F on a Mac) jumps to its search field.",
          "In the welcome tour the right arrow or Enter moves to the next step and the left arrow to the previous one; Esc closes the tour, which then starts again next time.",
        ],
      },
    },
  },
  {
    id: "snapshot-geri-yukle",
    category: "gorev",
    relatedRoutes: ["snapshots", "restore", "dashboard"],
    order: 90,
    externalSlug: "baslangic/geri-yukleme",
    i18n: {
      tr: {
        title: "Snapshot'tan dosya geri yükleme",
        summary: "Bir yedeği seçin, hedef klasörü gösterin; dosyalar doğrulanarak geri gelir.",
        body: [
          "\"Geri Yükle\" sayfasında geri almak istediğiniz yedeği (snapshot) seçin ve dosyaların yazılacağı klasörü gösterin. Dosyalar önce ayrı bir çalışma klasörüne açılır ve her biri yedekteki haliyle karşılaştırılarak doğrulanır.",
          "Hedefte aynı adlı dosyalar varsa üzerine yazma, ikisini de saklama veya atlama arasında seçim yapmanız istenir; sormadan hiçbir dosya değiştirilmez. Muhasebe veritabanını geri yüklemeden önce programı kapatın.",
        ],
      },
      en: {
        title: "Restore files from a snapshot",
        summary: "Pick a backup, point to a target folder; the files come back verified.",
        body: [
          "On the \"Restore\" page choose the backup (snapshot) you want back and the folder to write the files to. The files are first unpacked into a separate staging folder and each one is checked against the backup.",
          "If the target already holds files of the same name you are asked whether to overwrite, keep both or skip; nothing is replaced without asking. Close the accounting program before restoring its database.",
        ],
      },
    },
  },
  {
    id: "devir-paketi",
    category: "guvenlik",
    relatedRoutes: ["settings"],
    order: 110,
    externalSlug: "mali-musavir/mukellef-devri",
    i18n: {
      tr: {
        title: "Hesabınızı başka bir kullanıcıya devretme",
        summary: "Büro devri veya mükellef devrinde yedeklerin güvenle yeni sahibine geçmesi.",
        body: [
          "Büronuzu ya da bir mükellefin dosyalarını başka bir mali müşavire devrederken devir, hesap üzerinden bir devir talebiyle başlar; karşı taraf kabul edene kadar hiçbir şey değişmez.",
          "Yedekler uçtan uca şifreli olduğu için yeni sahibin bunları açabilmesi, master parolanın güvenli bir yoldan (yüz yüze veya kağıt üzerinde) teslimine bağlıdır. Devirden sonra yeni sahip master parolayı değiştirmeli ve yeni bir kurtarma anahtarı saklamalıdır.",
        ],
      },
      en: {
        title: "Transfer your account to another user",
        summary: "Handing backups safely to their new owner when an office or a client moves.",
        body: [
          "When you hand your office, or one client's files, over to another accountant, the transfer starts with a transfer request on the account; nothing changes until the other side accepts.",
          "Because the backups are end-to-end encrypted, the new owner can open them only once the master password has been handed over safely (in person or on paper). After the transfer the new owner should change the master password and keep a new recovery key.",
        ],
      },
    },
  },
  {
    id: "destek",
    category: "sss",
    relatedRoutes: [],
    order: 120,
    externalSlug: "sss/",
    i18n: {
      tr: {
        title: "Destek nasıl alınır?",
        summary: "E-posta, web formu ve yakında WhatsApp: hangi bilgileri iletmelisiniz.",
        body: [
          "E-posta: destek@zelvora.com.tr. Web formu: https://zelvora.com.tr/iletisim. WhatsApp hattı yakında açılacak; o zamana kadar kayıt e-postanızdaki numarayı arayabilirsiniz. Bu bilgiler \"Ayarlar\" sayfasında da yer alır.",
          "Yazarken hesabınızın e-posta adresini, ilgili görevin adını ve görev ayrıntısında görünen hata kodunu ekleyin. Master parolanızı veya kurtarma anahtarınızı asla paylaşmayın; destek ekibi bunları hiçbir zaman istemez.",
        ],
      },
      en: {
        title: "How to get support",
        summary: "E-mail, web form and soon WhatsApp: what to include in your message.",
        body: [
          "E-mail: destek@zelvora.com.tr. Web form: https://zelvora.com.tr/iletisim. A WhatsApp line opens soon; until then you can call the number in your registration e-mail. These details are also on the \"Settings\" page.",
          "Include your account's e-mail address, the job's name and the error code shown on the job detail. Never share your master password or recovery key; the support team never asks for them.",
        ],
      },
    },
  },
];
