// Reads of the account's snapshot records. Each year filter is cached on its
// own; a finished backup makes every list stale (app/core_events.ts).
import { useQuery } from "@tanstack/react-query";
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
