// What the core announces, applied to the page: its events update the stores
// (state/) and invalidate the cached reads they make stale. Runs on the page's
// thread from start-up on.
import type { QueryClient } from "@tanstack/react-query";
import { invoke, listen } from "../bridge";
import { useAuthStore, useVaultStore } from "../state/session_store";

/** Follows the core's events; gives the unlisten function. */
export function followCore(queryClient: QueryClient): () => void {
  const offSession = listen("session_changed", (session) => {
    const before = useAuthStore.getState().user?.id ?? null;
    useAuthStore.getState().setSession(session);
    const after = session.isAuthenticated ? (session.user?.id ?? null) : null;
    // Another account (or none): nothing read for the previous one may show.
    if (after !== before) queryClient.removeQueries();
  });
  const offVault = listen("vault_changed", (vault) => useVaultStore.getState().setVault(vault));
  // A backup the service has recorded is a new row in every snapshot list.
  const offBackup = listen("flow_state", (event) => {
    if (event.flow === "backup" && event.state.phase === "done" && event.state.outcome?.registered) {
      void queryClient.invalidateQueries({ queryKey: ["snapshots"] });
      void queryClient.invalidateQueries({ queryKey: ["restore", "snapshots"] });
    }
  });
  // An offsite copy began or ended: the settings' status and the dashboard's line.
  const offOffsite = listen("offsite_changed", (status) => {
    queryClient.setQueryData(["offsite", "status"], status);
    void queryClient.invalidateQueries({ queryKey: ["backup-jobs", "dashboard"] });
  });
  // A backup run ended: the dashboard's figures, the jobs list's last-run
  // column and the job's detail (its runs, its restore drill) read afresh;
  // a form being edited is left as it is.
  const offRun = listen("run_finished", () => {
    for (const view of ["dashboard", "list", "detail", "runs"]) {
      void queryClient.invalidateQueries({ queryKey: ["backup-jobs", view] });
    }
  });
  return () => {
    offRun();
    offSession();
    offVault();
    offBackup();
    offOffsite();
  };
}

/** The core may outlive a reload of the page in browser mode: start from its state. */
export function loadFromCore(): void {
  invoke("session_state").then((s) => useAuthStore.getState().setSession(s), () => {});
  invoke("vault_state").then((v) => useVaultStore.getState().setVault(v), () => {});
}
