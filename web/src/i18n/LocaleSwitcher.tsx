import { useEffect, useId, useRef, useState } from "react";
import { DESKTOP_LOCALES } from "./locales";
import { useLocale, useT } from "./I18nProvider";
import "./LocaleSwitcher.css";

/** The language control of the top bar: a button and a list below it. */
export function LocaleSwitcher() {
  const t = useT();
  const { locale, setLocale } = useLocale();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const listId = useId();

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  return (
    <div className="locale-switcher" ref={root}>
      <button
        type="button"
        className="locale-switcher__button"
        data-testid="locale-switcher"
        aria-label={t("desktop.locale.label")}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        {locale.toUpperCase()}
      </button>
      {open && (
        <ul id={listId} className="locale-switcher__list" role="listbox" aria-label={t("desktop.locale.label")}>
          {DESKTOP_LOCALES.map((code) => (
            <li
              key={code}
              role="option"
              aria-selected={code === locale}
              data-testid={`locale-option-${code}`}
              className={code === locale ? "locale-switcher__option is-active" : "locale-switcher__option"}
              tabIndex={0}
              onClick={() => {
                void setLocale(code);
                setOpen(false);
              }}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") {
                  event.preventDefault();
                  void setLocale(code);
                  setOpen(false);
                }
              }}
            >
              <span>{t(`desktop.locale.${code}`)}</span>
              <span className="locale-switcher__code">{code}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
