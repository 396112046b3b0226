import { ViewPage, type ViewProps } from "../../kit";

/** One job's detail (the job chosen in the list). */
export function JobDetailView({ title }: ViewProps) {
  return <ViewPage name="job-detail" title={title} />;
}
