import { useState } from "react";
import { BridgeError } from "../../bridge";
import { useFolderChoice } from "../../flows/FolderChoice";
import { useT } from "../../i18n/I18nProvider";
import { Button } from "../../kit";
import { joinPath } from "../../platform/runtime";
import { FIXED } from "./fixed_texts";
import { pickReportPath, saveReport } from "./queries";

type Outcome = { kind: "saving" } | { kind: "saved"; pdf: string; csv: string } | { kind: "failed"; message: string } | { kind: "outside" };

function reportName(now = new Date()): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `Zelvora-panel-raporu-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}.pdf`;
}

/**
 * "📊 Rapor İndir": the dashboard's figures as a PDF report with the runs'
 * CSV beside it, wherever the save dialog (or, without one, the page-drawn
 * folder chooser) says.
 */
export function ReportButton() {
  const t = useT();
  const title = t("desktop.jobs.dashboard.report.pickerTitle");
  const folders = useFolderChoice(title);
  const [outcome, setOutcome] = useState<Outcome | null>(null);

  const save = async () => {
    try {
      const name = reportName();
      let path = await pickReportPath(title, name);
      let keepExisting = false;
      if (path === "unavailable") {
        const folder = await folders.choose();
        path = folder === null ? null : await joinPath(folder, name);
        keepExisting = true;
      }
      if (path === null) return;
      setOutcome({ kind: "saving" });
      const saved = await saveReport(path, keepExisting);
      setOutcome({ kind: "saved", ...saved });
    } catch (error) {
      if (error instanceof BridgeError && error.code === "PERMISSION_DENIED") setOutcome({ kind: "outside" });
      else setOutcome({ kind: "failed", message: error instanceof Error ? error.message : String(error) });
    }
  };

  return (
    <>
      <Button onClick={() => void save()} disabled={outcome?.kind === "saving"} testId="dashboard-report">
        {FIXED.report}
      </Button>
      {folders.chooser}
      {outcome && outcome.kind !== "saving" && (
        <p className={outcome.kind === "saved" ? "dash-report" : "dash-report dash-report--error"} role="status" data-testid="dashboard-report-message">
          {outcome.kind === "saved" && t("desktop.jobs.dashboard.report.saved", { pdf: outcome.pdf, csv: outcome.csv })}
          {outcome.kind === "outside" && t("desktop.jobs.dashboard.report.outsideScope")}
          {outcome.kind === "failed" && t("desktop.jobs.dashboard.report.failed", { message: outcome.message })}
        </p>
      )}
      {outcome?.kind === "saving" && (
        <p className="dash-report" role="status" data-testid="dashboard-report-message">
          {t("desktop.jobs.dashboard.report.saving")}
        </p>
      )}
    </>
  );
}
