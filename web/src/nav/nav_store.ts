// Which view the window shows: one value in memory, never written anywhere,
// "setup" at every start.
import { create } from "zustand";

export type Route =
  | "setup"
  | "dashboard"
  | "jobs"
  | "job-detail"
  | "jobs-new"
  | "backup-new"
  | "snapshots"
  | "restore"
  | "restore-requests"
  | "settings";

export interface NavState {
  route: Route;
  selectedJobId: string | null;
  navigate: (route: Route, options?: { jobId?: string }) => void;
}

export const useNavStore = create<NavState>((set) => ({
  route: "setup",
  selectedJobId: null,
  navigate: (route, options) =>
    set({ route, selectedJobId: route === "job-detail" ? (options?.jobId ?? null) : null }),
}));

export function useNavigation(): NavState {
  return useNavStore();
}

export function navigate(route: Route, options?: { jobId?: string }): void {
  useNavStore.getState().navigate(route, options);
}

/** Navigation entries of the frame, in order, with their label keys. */
export const NAV_ITEMS: readonly { route: Route; labelKey: string }[] = [
  { route: "dashboard", labelKey: "desktop.nav.dashboard" },
  { route: "jobs", labelKey: "desktop.jobs.title" },
  { route: "backup-new", labelKey: "desktop.nav.backupNew" },
  { route: "snapshots", labelKey: "desktop.nav.snapshots" },
  { route: "restore", labelKey: "desktop.nav.restore" },
  { route: "restore-requests", labelKey: "desktop.nav.restoreRequests" },
  { route: "settings", labelKey: "desktop.nav.settings" },
];
