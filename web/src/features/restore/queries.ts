// The snapshots a restore can start from: the latest 50 of the account.
import { useQuery } from "@tanstack/react-query";
import { invoke } from "../../bridge";
import { useAuthStore } from "../../state/session_store";

export const restoreKeys = {
  snapshots: () => ["restore", "snapshots"] as const,
};

export function useRestorableSnapshots() {
  const signedIn = useAuthStore((s) => s.isAuthenticated);
  return useQuery({
    queryKey: restoreKeys.snapshots(),
    queryFn: () => invoke("snapshots_list", { limit: 50 }),
    enabled: signedIn,
  });
}
