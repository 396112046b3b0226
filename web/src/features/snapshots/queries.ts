// Reads of the account's snapshot records. Each year filter is cached on its
// own; a finished backup makes every list stale (app/core_events.ts).
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { invoke } from "../../bridge";
import { useAuthStore } from "../../state/session_store";

export const snapshotKeys = {
  all: ["snapshots"] as const,
  list: (year: number | null) => [...snapshotKeys.all, "list", year] as const,
};

/** The snapshots of the signed-in account, of one document year or all of them. */
export function useSnapshots(year: number | null) {
  const signedIn = useAuthStore((s) => s.isAuthenticated);
  return useQuery({
    queryKey: snapshotKeys.list(year),
    queryFn: () => invoke("snapshots_list", year === null ? {} : { document_year: year }),
    enabled: signedIn,
  });
}

// --- The snapshot browser ------------------------------------------------
// The core lists a folder once and pages and sorts from what it keeps, so a
// page, an order or a search is one cheap call; each is cached here by its
// arguments. A snapshot never changes, so nothing goes stale while it is open.

export type BrowseSort = "name" | "size" | "mtime";
export const BROWSE_PAGE = 100;

export interface BrowseQuery {
  snapshotId: string;
  path: string;
  /** A search below `path`; null to list the folder. */
  pattern: string | null;
  offset: number;
  sort: BrowseSort;
  descending: boolean;
}

export const browseKeys = {
  all: ["browse"] as const,
  page: (q: BrowseQuery) => [...browseKeys.all, "page", q] as const,
  diff: (from: string, to: string) => [...browseKeys.all, "diff", from, to] as const,
  preview: (snapshotId: string, path: string) => [...browseKeys.all, "preview", snapshotId, path] as const,
};

/** One page of a folder, or of a search's matches, as the core orders it (folders first). */
export function useBrowsePage(q: BrowseQuery) {
  return useQuery({
    queryKey: browseKeys.page(q),
    queryFn: () => {
      const common = { snapshot_id: q.snapshotId, path: q.path, offset: q.offset, limit: BROWSE_PAGE, sort: q.sort, descending: q.descending };
      return q.pattern === null ? invoke("browse_list", common) : invoke("browse_find", { ...common, pattern: q.pattern });
    },
    placeholderData: keepPreviousData,
    staleTime: Infinity,
    retry: false,
  });
}

/** The changes from the older snapshot to the newer one (the first page of them). */
export function useBrowseDiff(from: string | null, to: string | null) {
  return useQuery({
    queryKey: browseKeys.diff(from ?? "", to ?? ""),
    queryFn: () => invoke("browse_diff", { from: from ?? "", to: to ?? "", limit: 1000 }),
    enabled: from !== null && to !== null,
    staleTime: Infinity,
    retry: false,
  });
}

/** The text of a small file, read by the core without restoring it. */
export function useBrowsePreview(snapshotId: string, path: string | null) {
  return useQuery({
    queryKey: browseKeys.preview(snapshotId, path ?? ""),
    queryFn: () => invoke("browse_preview", { snapshot_id: snapshotId, path: path ?? "" }),
    enabled: path !== null,
    staleTime: Infinity,
    retry: false,
  });
}
