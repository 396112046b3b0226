// The settings view's one read: usage, the master password's last change and
// the build's support channels, fresh for a minute.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { invoke, type CoreCommands, type OffsiteStatus } from "../../bridge";
import { useAuthStore } from "../../state/session_store";

export const settingsKeys = {
  overview: () => ["settings", "overview"] as const,
};

export function useSettingsOverview() {
  const signedIn = useAuthStore((s) => s.isAuthenticated);
  return useQuery({
    queryKey: settingsKeys.overview(),
    queryFn: () => invoke("settings_overview"),
    enabled: signedIn,
    staleTime: 60_000,
  });
}

// The offsite copy: its target, last copy and status line. Every change the
// core makes (a save, a copy that begins or ends) comes back as the new status,
// by reply or by the "offsite_changed" event (app/core_events.ts).
export const offsiteKeys = {
  status: () => ["offsite", "status"] as const,
};

export function useOffsiteStatus() {
  const signedIn = useAuthStore((s) => s.isAuthenticated);
  return useQuery({ queryKey: offsiteKeys.status(), queryFn: () => invoke("offsite_status"), enabled: signedIn });
}

function useOffsiteChange<A>(call: (args: A) => Promise<OffsiteStatus>) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: call,
    onSuccess: (status) => {
      client.setQueryData(offsiteKeys.status(), status);
      void client.invalidateQueries({ queryKey: ["backup-jobs", "dashboard"] });
    },
  });
}

export const useSaveOffsite = () =>
  useOffsiteChange((args: CoreCommands["offsite_save"]["args"]) => invoke("offsite_save", args));
export const useRemoveOffsite = () => useOffsiteChange(() => invoke("offsite_remove"));
export const useSyncOffsiteNow = () => useOffsiteChange(() => invoke("offsite_sync_now"));
