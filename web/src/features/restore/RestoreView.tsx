import { ViewPage, type ViewProps } from "../../kit";

/** Restoring a snapshot into a folder. */
export function RestoreView({ title }: ViewProps) {
  return <ViewPage name="restore" title={title} />;
}
