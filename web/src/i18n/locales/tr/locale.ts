// Turkish texts of the language switcher.

export const locale = {
  label: "Dil",
  tr: "Türkçe",
  en: "English",
} as const;
