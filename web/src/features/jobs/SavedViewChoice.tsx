import { useState } from "react";
import { useT } from "../../i18n/I18nProvider";
import type { MessageKey } from "../../i18n/keys";
import { useSavedView } from "../../kit";
import type { JobFilters } from "./queries";

export const SAVED_VIEWS_KEY = "desktop:jobs:views";

/** The suggested views, always offered first: each sets only the tag filter. */
const PRESET_VIEWS: readonly { key: MessageKey; tag: string }[] = [
  { key: "desktop.jobs.savedViews.preset.all", tag: "" },
  { key: "desktop.jobs.savedViews.preset.maliMusavir", tag: "mali-musavir" },
  { key: "desktop.jobs.savedViews.preset.kritik", tag: "kritik" },
];

const NEW_VIEW = "\u0000new";

/**
 * The saved-view choice: its title is the view last saved or loaded; it lists
 * the suggested views, the user's own (newest first) and "+ new view". A name
 * is matched against the suggested views first.
 */
export function SavedViewChoice({ filters, onFilters }: { filters: JobFilters; onFilters: (next: JobFilters) => void }) {
  const t = useT();
  const [shownName, setShownName] = useState<string | null>(null);
  const saved = useSavedView<JobFilters>({ storageKey: SAVED_VIEWS_KEY, state: filters, onLoad: onFilters });

  const choose = (value: string) => {
    if (value === NEW_VIEW) {
      const name = window.prompt(t("desktop.jobs.savedViews.namePrompt"));
      if (name && name.trim()) {
        saved.save(name);
        setShownName(name.trim());
      }
      return;
    }
    const preset = PRESET_VIEWS.find((view) => t(view.key) === value);
    if (preset) {
      onFilters({ ...filters, tag: preset.tag });
      setShownName(value);
      return;
    }
    saved.load(value);
    if (saved.views.some((view) => view.name === value)) setShownName(value);
  };

  return (
    <select className="jobs-filter" value="" onChange={(e) => choose(e.target.value)} data-testid="jobs-saved-view" aria-label={t("desktop.jobs.filters.savedView")}>
      <option value="" disabled hidden>
        {shownName ?? t("desktop.jobs.filters.savedView")}
      </option>
      <optgroup label={t("desktop.jobs.savedViews.presetGroup")}>
        {PRESET_VIEWS.map((view) => (
          <option key={view.key} value={t(view.key)}>
            {t(view.key)}
          </option>
        ))}
      </optgroup>
      {saved.views.length > 0 && (
        <optgroup label={t("desktop.jobs.savedViews.userGroup")}>
          {saved.views.map((view) => (
            <option key={view.name} value={view.name}>
              {view.name}
            </option>
          ))}
        </optgroup>
      )}
      <option value={NEW_VIEW}>{t("desktop.jobs.savedViews.addNew")}</option>
    </select>
  );
}
