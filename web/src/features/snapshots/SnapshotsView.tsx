import { ViewPage, type ViewProps } from "../../kit";

/** The account's snapshots. */
export function SnapshotsView({ title }: ViewProps) {
  return <ViewPage name="snapshots" title={title} />;
}
