import { ViewPage, type ViewProps } from "../../kit";

/** Usage, security state and support. */
export function SettingsView({ title }: ViewProps) {
  return <ViewPage name="settings" title={title} />;
}
