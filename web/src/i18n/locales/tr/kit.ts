// Turkish texts of the shared components of the kit.

export const kit = {
  passwordField: {
    show: "Göster",
    hide: "Gizle",
    showLabel: "Parolayı göster",
    hideLabel: "Parolayı gizle",
  },
  progress: {
    bytes: "{done} / {total}",
    files: "{done} / {total} dosya",
    timeLeft: "Kalan süre: {time}",
    current: "Son işlenen: {file}",
  },
  folders: {
    up: "Üst klasör",
    places: "Konumlar",
    empty: "Bu klasörde alt klasör yok.",
    loadFailed: "Klasörler listelenemedi.",
    cancel: "Vazgeç",
    choose: "Bu klasörü seç",
  },
  hint: {
    acknowledge: "Anladım",
    close: "Kapat",
  },
} as const;
