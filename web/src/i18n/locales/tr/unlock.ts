// Turkish texts of the unlock view.

export const bootstrap = {
  title: "Master parolanızı girin",
  body: "Yedeklerinize erişebilmek için master parolanızı girmeniz gerekir. Bu parola sadece cihazınızda doğrulanır; sunucu bu parolayı asla görmez.",
  passwordLabel: "Master parola",
  submit: "Aç",
  submitting: "Doğrulanıyor…",
  logout: "Çıkış yap",
  deriving: "Anahtar türetiliyor… {percent}",
  derivingHint: "Argon2id hesaplaması cihazın gücüne göre 1-2 saniye sürebilir.",
  errorWrongPassword: "Master parola yanlış. Lütfen tekrar deneyin.",
  errorLockout: "3 başarısız denemenin ardından kısa süre kilitlendiniz. Lütfen biraz bekleyip tekrar deneyin.",
  errorServer: "Sunucu yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin.",
  loadingSession: "Oturum hazırlanıyor…",
  errorServerLocked: "Çok sayıda başarısız deneme nedeniyle sunucu tarafında geçici kilit uygulandı. Geri sayım bittiğinde tekrar deneyin.",
  serverCountdown: "Tekrar deneme için kalan süre: {seconds} sn",
  serverWarning: "Son {window} dakikada {count} başarısız deneme. Bir sonraki başarısızlık sunucu tarafında geçici kilide neden olabilir.",
} as const;
