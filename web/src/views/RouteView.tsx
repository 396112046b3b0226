import { useT } from "../i18n/I18nProvider";
import type { Route } from "../nav/nav_store";

/** Title keys of the working views; each view's body comes with its own work. */
export const ROUTE_TITLE_KEYS: Record<Exclude<Route, "setup">, string> = {
  dashboard: "desktop.nav.dashboard",
  jobs: "desktop.jobs.title",
  "job-detail": "desktop.jobs.title",
  "jobs-new": "desktop.jobs.wizard.save",
  "backup-new": "desktop.backup.title",
  snapshots: "desktop.snapshots.title",
  restore: "desktop.restore.title",
  "restore-requests": "desktop.restoreRequests.title",
  settings: "desktop.settings.title",
};

export function RouteView({ route }: { route: Route }) {
  const t = useT();
  const key = route === "setup" ? ROUTE_TITLE_KEYS.dashboard : ROUTE_TITLE_KEYS[route];
  return (
    <section data-testid={`view-${route}`}>
      <h1 className="view-title" data-testid="view-title">
        {t(key)}
      </h1>
    </section>
  );
}
