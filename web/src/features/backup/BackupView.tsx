import { ViewPage, type ViewProps } from "../../kit";

/** A manual backup of a chosen folder. */
export function BackupView({ title }: ViewProps) {
  return <ViewPage name="backup-new" title={title} />;
}
