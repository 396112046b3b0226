import { useCallback, useState, type FormEvent } from "react";
import type { BrowseEntry, Snapshot } from "../../bridge";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { Alert, Button } from "../../kit";
import { BrowseTable } from "./BrowseTable";
import { browseErrorText, crumbsOf, localTime } from "./browse_text";
import { ComparePanel } from "./ComparePanel";
import { PreviewDialog } from "./PreviewDialog";
import { BROWSE_PAGE, useBrowsePage, type BrowseSort } from "./queries";
import { RestoreSelection } from "./RestoreSelection";

export interface BrowsePanelProps {
  snapshot: Snapshot;
  /** The account's snapshots: the comparison offers the others of the same folder and machine. */
  snapshots: Snapshot[];
  onClose: () => void;
}

/**
 * Inside one snapshot: folders with breadcrumbs, a search by name, sortable
 * columns (the core orders, folders first, and pages), a selection kept
 * across folders and searches, its restore, the preview of a small text
 * file and the comparison with another snapshot of the same folder.
 */
export function BrowsePanel({ snapshot, snapshots, onClose }: BrowsePanelProps) {
  const t = useT();
  const { locale } = useLocale();
  const snapshotId = snapshot.kopia_snapshot_id;
  const [path, setPath] = useState("");
  const [pattern, setPattern] = useState<string | null>(null);
  const [searchText, setSearchText] = useState("");
  const [offset, setOffset] = useState(0);
  const [sort, setSort] = useState<BrowseSort>("name");
  const [descending, setDescending] = useState(false);
  const [selection, setSelection] = useState<Map<string, BrowseEntry>>(new Map());
  const [preview, setPreview] = useState<BrowseEntry | null>(null);
  const [restoring, setRestoring] = useState(false);
  const [comparing, setComparing] = useState(false);

  const page = useBrowsePage({ snapshotId, path, pattern, offset, sort, descending });
  const data = page.data;
  const entries = data?.entries ?? [];
  const others = snapshots.filter(
    (s) => s.id !== snapshot.id && s.source_path === snapshot.source_path && s.source_host === snapshot.source_host && s.kopia_snapshot_id,
  );

  const openFolder = (to: string) => {
    setPath(to);
    setPattern(null);
    setSearchText("");
    setOffset(0);
  };
  const search = (e: FormEvent) => {
    e.preventDefault();
    const text = searchText.trim();
    setPattern(text === "" ? null : text);
    setOffset(0);
  };
  const sortBy = (column: BrowseSort) => {
    if (column === sort) setDescending(!descending);
    else {
      setSort(column);
      setDescending(false);
    }
    setOffset(0);
  };
  const select = useCallback((list: BrowseEntry[], on: boolean) => {
    setSelection((old) => {
      const next = new Map(old);
      for (const e of list) {
        if (on) next.set(e.path, e);
        else next.delete(e.path);
      }
      return next;
    });
  }, []);
  const closePreview = useCallback(() => setPreview(null), []);

  const total = data?.total ?? 0;
  const first = total === 0 ? 0 : (data?.offset ?? 0) + 1;
  const last = (data?.offset ?? 0) + entries.length;
  const selectedPaths = [...selection.keys()];

  return (
    <div className="browse" data-testid="browse">
      <div className="browse-head">
        <Button testId="browse-back" onClick={onClose}>
          {`← ${t("desktop.browse.back")}`}
        </Button>
        <div className="browse-head__titles">
          <h2>{t("desktop.browse.title")}</h2>
          <span className="browse-muted" title={snapshot.source_path}>
            {t("desktop.browse.subtitle", { source: snapshot.source_path, date: localTime(snapshot.completed_at, dateTag(locale)) })}
          </span>
        </div>
        <Button testId="browse-compare-open" onClick={() => setComparing(!comparing)} aria-pressed={comparing}>
          {t("desktop.browse.compare")}
        </Button>
      </div>

      {comparing && <ComparePanel snapshot={snapshot} others={others} onClose={() => setComparing(false)} />}

      <div className="browse-bar">
        <nav className="browse-crumbs" aria-label={t("desktop.browse.crumbsLabel")} data-testid="browse-crumbs">
          <button type="button" className="browse-crumb" onClick={() => openFolder("")} data-testid="browse-crumb"
            aria-current={path === "" && pattern === null ? "location" : undefined}>
            {t("desktop.browse.root")}
          </button>
          {crumbsOf(path).map((c) => (
            <span key={c.path} className="browse-crumbs__step">
              <span aria-hidden="true" className="browse-crumbs__sep">›</span>
              <button type="button" className="browse-crumb" onClick={() => openFolder(c.path)} data-testid="browse-crumb"
                aria-current={c.path === path && pattern === null ? "location" : undefined} title={c.name}>
                {c.name}
              </button>
            </span>
          ))}
        </nav>
        <form className="browse-search" role="search" onSubmit={search}>
          <input
            type="search"
            aria-label={t("desktop.browse.searchLabel")}
            placeholder={t("desktop.browse.searchPlaceholder")}
            value={searchText}
            onChange={(e) => setSearchText(e.target.value)}
            data-testid="browse-search"
          />
          <Button type="submit" testId="browse-search-submit">
            {t("desktop.browse.searchButton")}
          </Button>
          {pattern !== null && (
            <Button testId="browse-search-clear" onClick={() => openFolder(path)}>
              {t("desktop.browse.searchClear")}
            </Button>
          )}
        </form>
      </div>

      {pattern !== null && data && !page.isPlaceholderData && (
        <p className="browse-muted" data-testid="browse-results">
          {t("desktop.browse.searchResults", { pattern, count: String(total) })}
          {data.truncated && ` ${t("desktop.browse.searchTruncated", { count: String(total) })}`}
        </p>
      )}
      {pattern === null && data?.truncated && <p className="browse-muted">{t("desktop.browse.folderTruncated", { count: String(total) })}</p>}
      {page.isError && <Alert testId="browse-error">{browseErrorText(t, page.error)}</Alert>}
      {page.isLoading && <p className="browse-muted" data-testid="browse-loading">{t(pattern === null ? "desktop.browse.loading" : "desktop.browse.searching")}</p>}

      {data && (
        <BrowseTable
          entries={entries}
          searching={pattern !== null}
          sort={sort}
          descending={descending}
          onSort={sortBy}
          selected={selection}
          onSelect={select}
          onOpen={openFolder}
          onPreview={setPreview}
        />
      )}
      {data && total === 0 && (
        <p className="browse-empty" data-testid="browse-empty">
          {t(pattern === null ? "desktop.browse.empty" : "desktop.browse.noMatches")}
        </p>
      )}

      <div className="browse-foot">
        <div className="browse-pages">
          {total > BROWSE_PAGE && (
            <>
              <Button testId="browse-page-prev" disabled={offset === 0} onClick={() => setOffset(Math.max(0, offset - BROWSE_PAGE))}>
                {t("desktop.browse.pagePrev")}
              </Button>
              <Button testId="browse-page-next" disabled={last >= total} onClick={() => setOffset(offset + BROWSE_PAGE)}>
                {t("desktop.browse.pageNext")}
              </Button>
            </>
          )}
          {total > 0 && (
            <span className="browse-muted" data-testid="browse-page-info">
              {t("desktop.browse.pageInfo", { first: String(first), last: String(last), total: String(total) })}
            </span>
          )}
        </div>
        <div className="browse-selection">
          {selection.size > 0 && (
            <>
              <span data-testid="browse-selected">{t("desktop.browse.selected", { count: String(selection.size) })}</span>
              <Button testId="browse-selection-clear" onClick={() => setSelection(new Map())}>
                {t("desktop.browse.selectionClear")}
              </Button>
            </>
          )}
          <Button variant="primary" testId="browse-restore-open" disabled={selection.size === 0} onClick={() => setRestoring(true)}>
            {t("desktop.browse.restore")}
          </Button>
        </div>
      </div>

      {restoring && <RestoreSelection snapshotId={snapshotId} paths={selectedPaths} onClose={() => setRestoring(false)} />}
      {preview && <PreviewDialog snapshotId={snapshotId} entry={preview} onClose={closePreview} />}
    </div>
  );
}
