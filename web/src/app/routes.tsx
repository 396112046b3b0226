// The route table: for every route of the frame, the view it shows, its
// title key and its entry in the navigation bar. The one place a new view is
// added; the frame's buttons, their order and badges follow from it.
import type { ComponentType } from "react";
import { BackupView } from "../features/backup/BackupView";
import { DashboardView } from "../features/dashboard/DashboardView";
import { JobDetailView } from "../features/jobs/JobDetailView";
import { JobsView } from "../features/jobs/JobsView";
import { JobWizardView } from "../features/jobs/JobWizardView";
import { useRestoreRequestsPendingCount } from "../features/restore-requests/queries";
import { RestoreRequestsView } from "../features/restore-requests/RestoreRequestsView";
import { RestoreView } from "../features/restore/RestoreView";
import { SettingsView } from "../features/settings/SettingsView";
import { SnapshotsView } from "../features/snapshots/SnapshotsView";
import type { NavEntry } from "../frame/Layout";
import { useT } from "../i18n/I18nProvider";
import type { MessageKey } from "../i18n/keys";
import type { ViewProps } from "../kit";
import type { Route } from "../state/nav_store";

/** Routes drawn inside the frame ("setup" is the wizard's, chosen by the root view). */
export type FrameRoute = Exclude<Route, "setup">;

export interface RouteEntry {
  view: ComponentType<ViewProps>;
  titleKey: MessageKey;
  /** Its button in the navigation bar; routes without one have no button. */
  nav?: Omit<NavEntry, "route">;
}

/** In the order of the navigation bar; every frame route has an entry (the type checks it). */
export const ROUTES: { readonly [R in FrameRoute]: RouteEntry } = {
  dashboard: { view: DashboardView, titleKey: "desktop.nav.dashboard", nav: { labelKey: "desktop.nav.dashboard" } },
  jobs: { view: JobsView, titleKey: "desktop.jobs.title", nav: { labelKey: "desktop.jobs.title" } },
  "job-detail": { view: JobDetailView, titleKey: "desktop.jobs.title" },
  "jobs-new": { view: JobWizardView, titleKey: "desktop.jobs.wizard.save" },
  "backup-new": { view: BackupView, titleKey: "desktop.backup.title", nav: { labelKey: "desktop.nav.backupNew" } },
  snapshots: { view: SnapshotsView, titleKey: "desktop.snapshots.title", nav: { labelKey: "desktop.nav.snapshots" } },
  restore: { view: RestoreView, titleKey: "desktop.restore.title", nav: { labelKey: "desktop.nav.restore" } },
  "restore-requests": {
    view: RestoreRequestsView,
    titleKey: "desktop.restoreRequests.title",
    nav: {
      labelKey: "desktop.nav.restoreRequests",
      badge: { useCount: useRestoreRequestsPendingCount, ariaLabelKey: "desktop.restoreRequests.nav.badgeAriaLabel" },
    },
  },
  settings: { view: SettingsView, titleKey: "desktop.settings.title", nav: { labelKey: "desktop.nav.settings" } },
};

/** The navigation bar's buttons, in table order. */
export const NAV_ITEMS: readonly NavEntry[] = (Object.entries(ROUTES) as [FrameRoute, RouteEntry][]).flatMap(([route, entry]) =>
  entry.nav ? [{ route, ...entry.nav }] : [],
);

/** The view of the current route; a route without a view of its own shows the dashboard. */
export function RouteView({ route }: { route: Route }) {
  const t = useT();
  const entry = route === "setup" ? ROUTES.dashboard : ROUTES[route];
  const View = entry.view;
  return <View title={t(entry.titleKey)} />;
}
