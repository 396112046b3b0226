// Reads and the answer of restore requests. The core times both polls: it
// pushes each new pending count ("restore_requests_pending") and tells when
// the lists are due again ("restore_requests_refresh"); the page only keeps
// the answers in the query cache.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { invoke, listen, type RestoreRequestStatus } from "../../bridge";
import { useAuthStore } from "../../state/session_store";

export const restoreRequestKeys = {
  all: ["restore-requests"] as const,
  lists: () => [...restoreRequestKeys.all, "list"] as const,
  list: (status: RestoreRequestStatus | null) => [...restoreRequestKeys.lists(), status ?? "all"] as const,
  pendingCount: () => [...restoreRequestKeys.all, "pending-count"] as const,
};

/** Pending restore requests of the signed-in account, for the navigation badge; 0 when signed out or before the first answer. */
export function useRestoreRequestsPendingCount(): number {
  const signedIn = useAuthStore((s) => s.isAuthenticated);
  const client = useQueryClient();
  useEffect(
    () => listen("restore_requests_pending", (pending) => client.setQueryData(restoreRequestKeys.pendingCount(), pending)),
    [client],
  );
  const query = useQuery({
    queryKey: restoreRequestKeys.pendingCount(),
    queryFn: () => invoke("restore_requests_pending"),
    enabled: signedIn,
    staleTime: Infinity,
  });
  return signedIn ? (query.data?.count ?? 0) : 0;
}

/** The view's list for a status filter (null for all), fetched again whenever the core says it is due. */
export function useRestoreRequestList(status: RestoreRequestStatus | null) {
  const signedIn = useAuthStore((s) => s.isAuthenticated);
  const client = useQueryClient();
  useEffect(() => {
    void invoke("restore_requests_watch", { shown: true }).catch(() => {});
    const off = listen("restore_requests_refresh", () => {
      void client.invalidateQueries({ queryKey: restoreRequestKeys.lists() });
    });
    return () => {
      off();
      void invoke("restore_requests_watch", { shown: false }).catch(() => {});
    };
  }, [client]);
  return useQuery({
    queryKey: restoreRequestKeys.list(status),
    queryFn: () => invoke("restore_requests_list", { status }),
    enabled: signedIn,
  });
}

/** Accepts or rejects a request; every list of the view is stale afterwards (the count keeps its own minute). */
export function useRespondToRestoreRequest() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (answer: { id: string; status: "accepted" | "rejected"; notes: string }) =>
      invoke("restore_requests_respond", answer),
    onSuccess: () => client.invalidateQueries({ queryKey: restoreRequestKeys.lists() }),
  });
}
