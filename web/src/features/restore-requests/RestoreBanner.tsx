import type { RestoreRequestState } from "../../bridge";
import { errorText } from "../../flows/flow_text";
import { useT } from "../../i18n/I18nProvider";
import { withPercent } from "./answer_rules";

type Tone = "progress" | "success" | "neutral" | "error";

/** The restore after an acceptance, as the core reports it; nothing while idle. */
export function RestoreBanner({ state, onClose }: { state: RestoreRequestState; onClose: () => void }) {
  const t = useT();
  if (state.phase === "idle") return null;
  let tone: Tone = "progress";
  let text: string;
  let note: string | null = null;
  switch (state.phase) {
    case "starting":
      text = t("desktop.restoreRequests.restoreFlow.starting");
      break;
    case "running":
      if (state.stage === "verifying") {
        text = state.percent === null
          ? t("desktop.restoreRequests.restoreFlow.verifyingNoPercent")
          : withPercent(t("desktop.restoreRequests.restoreFlow.verifying"), state.percent);
      } else if (state.stage === "placing") {
        text = t("desktop.restoreRequests.restoreFlow.placing");
      } else {
        text = state.percent === null
          ? t("desktop.restoreRequests.restoreFlow.runningNoPercent")
          : withPercent(t("desktop.restoreRequests.restoreFlow.running"), state.percent);
      }
      break;
    case "completed":
      tone = "success";
      text = t("desktop.restoreRequests.restoreFlow.completed", { snapshot: state.snapshotId ?? "", target: state.targetDir ?? "" });
      if (state.keptBoth > 0) note = t("desktop.restoreRequests.restoreFlow.keptBoth", { count: String(state.keptBoth) });
      break;
    case "cancelled":
      tone = "neutral";
      text = t("desktop.restoreRequests.restoreFlow.cancelled");
      break;
    default:
      tone = "error";
      text = t("desktop.restoreRequests.restoreFlow.failed", { message: errorText(t, state.error) });
  }
  const width = state.percent === null ? 5 : Math.min(100, Math.max(0, state.percent));
  return (
    <div className={`rr-banner rr-banner--${tone}`} role="status" aria-live="polite" data-testid="rr-banner" data-phase={state.phase}>
      <div className="rr-banner__row">
        <p className="rr-banner__text" data-testid="rr-banner-text">{text}</p>
        <button type="button" className="rr-close" aria-label={t("desktop.restoreRequests.actions.close")}
          title={t("desktop.restoreRequests.actions.close")} onClick={onClose} data-testid="rr-banner-close">
          ✕
        </button>
      </div>
      {note && <p className="rr-banner__note">{note}</p>}
      {tone === "progress" && (
        <div className="rr-banner__bar">
          <div className="rr-banner__fill" style={{ width: `${width}%` }} />
        </div>
      )}
    </div>
  );
}
