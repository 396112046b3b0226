// English texts of the language switcher: the Turkish file's keys, translated.
import type { locale as localeTr } from "../tr/locale";
import type { Texts } from "../../texts";

export const locale: Texts<typeof localeTr> = {
  label: "Language",
  tr: "Türkçe",
  en: "English",
};
