// Which view the window shows: one value in memory, never written anywhere,
// "setup" at every start. What each route shows, its title and its place in
// the navigation bar are in the route table (app/routes.tsx).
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
