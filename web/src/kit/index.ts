// The kit: shared components of every view, each with its own style file.
// What two features share moves here.
export { Alert, Notice } from "./Alert";
export { Badge, type BadgeProps, type BadgeVariant } from "./Badge";
export { Button, type ButtonProps } from "./Button";
export { Card, CardScreen, type CardProps } from "./Card";
export { ContextualHint, hintStorageKey, type ContextualHintProps, type HintVariant } from "./ContextualHint";
export { displayTimeZone } from "./display_zone";
export { EntryCard } from "./EntryCard";
export { Field, type FieldProps } from "./Field";
export { FolderBrowser, type FolderBrowserProps, type FolderLevel } from "./FolderBrowser";
export { drillText, type DrillShape } from "./drill_text";
export { formatDuration, formatSize, relativeTime } from "./format";
export { Heatmap, HeatmapLegend, type HeatmapCell, type HeatmapLevel } from "./Heatmap";
export { KpiTile, type KpiTileProps } from "./KpiTile";
export { readFlag, writeFlag } from "./local_flags";
export {
  OffsiteTargetFields,
  offsiteArgsOf,
  offsiteErrorText,
  offsiteInputOf,
  type OffsiteTargetFieldsProps,
  type OffsiteTargetInput,
} from "./OffsiteTargetFields";
export { PasswordField, type PasswordFieldProps } from "./PasswordField";
export { ProgressBar, wholePercent, type ProgressBarProps } from "./ProgressBar";
export { useSavedView, type SavedView, type SavedViewStorage } from "./use_saved_view";
export { ViewPage, type ViewPageProps, type ViewProps } from "./ViewPage";
export { WorkProgress, type WorkProgressFigures, type WorkProgressProps } from "./WorkProgress";
export { Wordmark, type WordmarkProps, type WordmarkSize } from "./Wordmark";
