import type { RestoreRequestRow } from "../../bridge";
import { useT } from "../../i18n/I18nProvider";
import { Button } from "../../kit";
import type { AnswerMode } from "./answer_rules";
import { StatusChip } from "./StatusChip";

export interface RequestDetailProps {
  request: RestoreRequestRow;
  when: (iso: string | null) => string;
  onClose: () => void;
  onAnswer: (mode: AnswerMode) => void;
}

/** One request in full, sliding in from the right; answers only while it is pending. */
export function RequestDetail({ request: r, when, onClose, onAnswer }: RequestDetailProps) {
  const t = useT();
  const pending = r.status === "pending";
  const row = (label: string, value: string, testId?: string) => (
    <div className="rr-detail__row">
      <dt>{label}</dt>
      <dd data-testid={testId}>{value}</dd>
    </div>
  );
  return (
    <div className="rr-overlay" onClick={onClose} data-testid="rr-detail-backdrop">
      <aside className="rr-detail" role="dialog" aria-modal="true" aria-labelledby="rr-detail-title" data-testid="rr-detail"
        onClick={(e) => e.stopPropagation()}>
        <header className="rr-detail__head">
          <h2 id="rr-detail-title">{t("desktop.restoreRequests.detail.title")}</h2>
          <button type="button" className="rr-close" aria-label={t("desktop.restoreRequests.actions.close")}
            title={t("desktop.restoreRequests.actions.close")} onClick={onClose} data-testid="rr-detail-close">
            ✕
          </button>
        </header>
        <StatusChip status={r.status} />
        <dl className="rr-detail__rows">
          {row(t("desktop.restoreRequests.detail.snapshotIdLabel"), r.snapshotId, "rr-detail-snapshot")}
          {row(t("desktop.restoreRequests.detail.deviceLabel"), r.deviceId ?? t("desktop.restoreRequests.detail.deviceNone"))}
          {row(t("desktop.restoreRequests.detail.requestedByLabel"), r.requestedBy)}
          {row(t("desktop.restoreRequests.detail.requestedAtLabel"), when(r.requestedAt))}
          {r.respondedAt && row(t("desktop.restoreRequests.detail.respondedAtLabel"), when(r.respondedAt))}
          {r.completedAt && row(t("desktop.restoreRequests.detail.completedAtLabel"), when(r.completedAt))}
          {row(t("desktop.restoreRequests.detail.expiresAtLabel"), when(r.expiresAt))}
          <div className="rr-detail__row">
            <dt>{t("desktop.restoreRequests.detail.notesLabel")}</dt>
            <dd className="rr-detail__notes" data-testid="rr-detail-notes">{r.notes || t("desktop.restoreRequests.detail.notesEmpty")}</dd>
          </div>
        </dl>
        <footer className="rr-detail__foot">
          <Button testId="rr-reject" disabled={!pending} onClick={() => onAnswer("rejected")}>
            {t("desktop.restoreRequests.actions.reject")}
          </Button>
          <Button variant="primary" testId="rr-accept" disabled={!pending} onClick={() => onAnswer("accepted")}>
            {t("desktop.restoreRequests.actions.accept")}
          </Button>
        </footer>
      </aside>
    </div>
  );
}
