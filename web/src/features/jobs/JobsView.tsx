import { ViewPage, type ViewProps } from "../../kit";

/** The list of backup jobs. */
export function JobsView({ title }: ViewProps) {
  return <ViewPage name="jobs" title={title} />;
}
