import type { BrowseEntry } from "../../bridge";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { formatSize } from "../../kit";
import { folderOf, localTime } from "./browse_text";
import type { BrowseSort } from "./queries";

/** Files up to this size offer a preview; the core decides whether they hold text. */
export const PREVIEW_MAX_BYTES = 512 * 1024;

export interface BrowseTableProps {
  entries: BrowseEntry[];
  /** A search's results show the folder each lies in. */
  searching: boolean;
  sort: BrowseSort;
  descending: boolean;
  onSort: (column: BrowseSort) => void;
  selected: ReadonlyMap<string, BrowseEntry>;
  onSelect: (entries: BrowseEntry[], on: boolean) => void;
  onOpen: (folderPath: string) => void;
  onPreview: (entry: BrowseEntry) => void;
}

/** One page of a snapshot's folder (or of a search) as the core ordered it: folders first. */
export function BrowseTable({ entries, searching, sort, descending, onSort, selected, onSelect, onOpen, onPreview }: BrowseTableProps) {
  const t = useT();
  const { locale } = useLocale();
  const allOn = entries.length > 0 && entries.every((e) => selected.has(e.path));

  const header = (column: BrowseSort, label: string, className?: string) => {
    const active = sort === column;
    return (
      <th className={className} aria-sort={active ? (descending ? "descending" : "ascending") : "none"}>
        <button type="button" className="browse-sort" data-testid={`browse-sort-${column}`} onClick={() => onSort(column)}>
          {label}
          <span aria-hidden="true" className="browse-sort__mark">
            {active ? (descending ? "▼" : "▲") : ""}
          </span>
          {active && <span className="browse-hidden">{t(descending ? "desktop.browse.sortDescending" : "desktop.browse.sortAscending")}</span>}
        </button>
      </th>
    );
  };

  return (
    <div className="browse-table-wrap">
      <table className={`browse-table${searching ? " browse-table--search" : ""}`} data-testid="browse-table">
        <thead>
          <tr>
            <th className="browse-check">
              <input
                type="checkbox"
                aria-label={t("desktop.browse.selectAll")}
                checked={allOn}
                disabled={entries.length === 0}
                onChange={(e) => onSelect(entries, e.target.checked)}
                data-testid="browse-select-all"
              />
            </th>
            {header("name", t("desktop.browse.headers.name"))}
            {searching && <th className="browse-where">{t("desktop.browse.headers.where")}</th>}
            {header("size", t("desktop.browse.headers.size"), "browse-num")}
            {header("mtime", t("desktop.browse.headers.mtime"), "browse-when")}
            <th className="browse-act" />
          </tr>
        </thead>
        <tbody>
          {entries.map((e) => (
            <tr key={e.path} data-testid="browse-row" data-type={e.type} className={selected.has(e.path) ? "is-selected" : undefined}>
              <td className="browse-check">
                <input
                  type="checkbox"
                  aria-label={t("desktop.browse.selectOne", { name: e.name })}
                  checked={selected.has(e.path)}
                  onChange={(ev) => onSelect([e], ev.target.checked)}
                  data-testid="browse-select"
                />
              </td>
              <td className="browse-name" title={e.path}>
                {e.type === "dir" ? (
                  <button type="button" className="browse-folder" data-testid="browse-open" onClick={() => onOpen(e.path)}>
                    <span aria-hidden="true">📁 </span>
                    {e.name}
                  </button>
                ) : (
                  <span className="browse-file" data-testid="browse-name">
                    <span aria-hidden="true">{e.type === "symlink" ? "🔗 " : "📄 "}</span>
                    {e.name}
                    {e.type === "symlink" && e.target !== null && (
                      <span className="browse-link">{t("desktop.browse.linkKind", { target: e.target })}</span>
                    )}
                  </span>
                )}
              </td>
              {searching && (
                <td className="browse-where" title={folderOf(e.path)}>
                  {folderOf(e.path) || t("desktop.browse.root")}
                </td>
              )}
              <td className="browse-num">{e.type === "symlink" ? "—" : formatSize(e.size)}</td>
              <td className="browse-when">{localTime(e.mtime, dateTag(locale))}</td>
              <td className="browse-act">
                {e.type === "file" && e.size <= PREVIEW_MAX_BYTES && (
                  <button type="button" className="browse-linkbutton" data-testid="browse-preview" onClick={() => onPreview(e)}>
                    {t("desktop.browse.preview")}
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
