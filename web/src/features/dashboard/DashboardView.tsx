import { ViewPage, type ViewProps } from "../../kit";

/** The dashboard: the figures the core computes for the account's jobs. */
export function DashboardView({ title }: ViewProps) {
  return <ViewPage name="dashboard" title={title} />;
}
