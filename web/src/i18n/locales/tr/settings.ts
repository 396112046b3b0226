// Turkish texts of the settings view.

export const settings = {
  title: "Ayarlar",
  subtitle: "Kullanım istatistikleri, güvenlik durumu ve destek bağlantıları.",
  usageTitle: "Yedek alanım ne kadar?",
  usageNote: "Yerel cihazda toplam yedek boyutu. Bulut sağlayıcınızdaki gerçek kullanım panelden ayrıca takip edilir.",
  usageCount: "({count} snapshot)",
  usageEmpty: "Henüz yedek yok. İlk görev oluşturulduğunda buraya yansır.",
  securityTitle: "Güvenlik durumu",
  securityMasterKeyLabel: "Master parola son güncelleme",
  securityRecoveryLabel: "Kurtarma anahtarı",
  securityRecoveryOk: "Kurulumda kaydedildi (kağıt/kasada saklayın)",
  supportTitle: "Yardım nereye yazarım?",
  supportEmail: "E-posta",
  supportEmailValue: "destek@zelvora.com.tr",
  supportWhatsapp: "WhatsApp (yakında)",
  supportWhatsappValue: "Kayıt e-postanızdaki numarayı arayın",
  supportForm: "Web formu",
  supportFormValue: "https://zelvora.com.tr/iletisim",
  byosTitle: "Cihazımı sıfırlayacağım, yedeğim devam eder mi?",
  byosBody: "Eğer Drive / OneDrive (BYOS) bağladıysanız yedekleriniz orada güvende kalır. Yeni cihazda giriş + recovery phrase ile her şeye erişirsiniz. Zelvora hosted plandayken de tüm yedek geçmişi sunucumuzda korunur.",
} as const;
