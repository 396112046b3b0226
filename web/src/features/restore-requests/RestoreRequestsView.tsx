import { ViewPage, type ViewProps } from "../../kit";

/** Restore requests sent from the mobile app. */
export function RestoreRequestsView({ title }: ViewProps) {
  return <ViewPage name="restore-requests" title={title} />;
}
