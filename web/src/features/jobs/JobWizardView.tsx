import { ViewPage, type ViewProps } from "../../kit";

/** The new job wizard. */
export function JobWizardView({ title }: ViewProps) {
  return <ViewPage name="jobs-new" title={title} />;
}
