// The line of a restore drill, the same on the dashboard and in a job's
// history: "son geri yükleme testi: 12 gün önce, 50/50 dosya doğrulandı".
import type { Translate } from "../i18n/I18nProvider";
import { relativeTime } from "./format";

/** What the line needs of a drill (the core's figure). */
export interface DrillShape {
  at: string;
  checked: number;
  verified: number;
  passed: boolean;
}

export function drillText(t: Translate, drill: DrillShape, tag: string, now: number = Date.now()): string {
  const vars = { when: relativeTime(drill.at, tag, now), verified: drill.verified, checked: drill.checked };
  return drill.passed ? t("desktop.jobs.drill.passed", vars) : t("desktop.jobs.drill.failed", vars);
}
