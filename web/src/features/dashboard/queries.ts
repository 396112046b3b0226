// The dashboard's reads: its figures (computed in the core from the account's
// jobs and runs) and the report it saves. The key begins with "backup-jobs",
// so a change to any job marks the dashboard stale with the job views.
import { useQuery } from "@tanstack/react-query";
import { BridgeError, invoke } from "../../bridge";
import { displayTimeZone } from "../../kit";
import { joinPath } from "../../platform/runtime";
import { useAuthStore } from "../../state/session_store";

export const dashboardKeys = {
  figures: (zone: string) => ["backup-jobs", "dashboard", zone] as const,
};

export function useDashboardFigures() {
  const signedIn = useAuthStore((s) => s.isAuthenticated);
  const zone = displayTimeZone();
  return useQuery({
    queryKey: dashboardKeys.figures(zone),
    queryFn: () => invoke("dashboard_figures", zone ? { timeZone: zone } : {}),
    enabled: signedIn,
  });
}

/** The report's first suggestion: the name in the user's documents folder (the bare name where that is unknown). */
async function suggestedPath(name: string): Promise<string> {
  try {
    const folder = await invoke("plugin:path|resolve_directory", { directory: "document" });
    return typeof folder === "string" ? await joinPath(folder, name) : name;
  } catch {
    return name;
  }
}

/** The native save dialog's path (null when cancelled), or "unavailable" where the program has none. */
export async function pickReportPath(title: string, defaultName: string): Promise<string | null | "unavailable"> {
  try {
    const chosen = await invoke("plugin:dialog|save", { title, defaultPath: await suggestedPath(defaultName) });
    return typeof chosen === "string" ? chosen : null;
  } catch (error) {
    if (error instanceof BridgeError && error.code === "UNAVAILABLE") return "unavailable";
    throw error;
  }
}

/** Writes the report (and the runs' CSV beside it); `keepExisting` when no dialog asked about replacing a file. */
export function saveReport(path: string, keepExisting: boolean) {
  const zone = displayTimeZone();
  return invoke("dashboard_report", { path, keepExisting, ...(zone ? { timeZone: zone } : {}) });
}
