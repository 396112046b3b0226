// The settings view's one read: usage, the master password's last change and
// the build's support channels, fresh for a minute.
import { useQuery } from "@tanstack/react-query";
import { invoke } from "../../bridge";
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
