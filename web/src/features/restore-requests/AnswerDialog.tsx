import { useState } from "react";
import type { RestoreRequestRow } from "../../bridge";
import { useT } from "../../i18n/I18nProvider";
import { Button } from "../../kit";
import { checkAnswer, NOTES_MAX, type AnswerMode } from "./answer_rules";
import { useRespondToRestoreRequest } from "./queries";

/** Accept or reject one request with a note; the core sends it and, on acceptance, starts the restore. */
export function AnswerDialog({ request, mode, onClose }: { request: RestoreRequestRow; mode: AnswerMode; onClose: () => void }) {
  const t = useT();
  const [notes, setNotes] = useState("");
  const respond = useRespondToRestoreRequest();
  const check = checkAnswer(mode, notes);
  const texts = mode === "accepted"
    ? { title: t("desktop.restoreRequests.respondAccept.title"), body: t("desktop.restoreRequests.respondAccept.body"),
        placeholder: t("desktop.restoreRequests.respondAccept.notesPlaceholder"), confirm: t("desktop.restoreRequests.respondAccept.confirm") }
    : { title: t("desktop.restoreRequests.respondReject.title"), body: t("desktop.restoreRequests.respondReject.body"),
        placeholder: t("desktop.restoreRequests.respondReject.notesPlaceholder"), confirm: t("desktop.restoreRequests.respondReject.confirm") };
  const close = () => {
    if (!respond.isPending) onClose();
  };
  const confirm = () =>
    respond.mutate({ id: request.id, status: mode, notes }, { onSuccess: () => onClose() });
  const failure = respond.error instanceof Error ? respond.error.message : respond.error ? String(respond.error) : "";

  return (
    <div className="rr-overlay rr-overlay--center" onClick={close} data-testid="rr-answer-backdrop">
      <div className="rr-answer" role="dialog" aria-modal="true" aria-labelledby="rr-answer-title" data-testid="rr-answer"
        onClick={(e) => e.stopPropagation()}>
        <h2 id="rr-answer-title">{texts.title}</h2>
        <p>{texts.body}</p>
        <textarea rows={4} maxLength={NOTES_MAX} value={notes} placeholder={texts.placeholder}
          onChange={(e) => setNotes(e.target.value)} data-testid="rr-answer-notes" aria-label={texts.placeholder} />
        {check.notesRequired && (
          <p className="rr-answer__hint" data-testid="rr-answer-required">{t("desktop.restoreRequests.respondReject.notesRequired")}</p>
        )}
        {failure && (
          <p className="rr-answer__error" role="alert" data-testid="rr-answer-error">
            {t("desktop.restoreRequests.toast.error", { message: failure })}
          </p>
        )}
        <div className="rr-answer__actions">
          <Button testId="rr-answer-close" disabled={respond.isPending} onClick={onClose}>
            {t("desktop.restoreRequests.actions.close")}
          </Button>
          <Button variant={mode === "accepted" ? "primary" : "default"} className={mode === "rejected" ? "rr-danger" : undefined}
            testId="rr-answer-confirm" disabled={!check.valid || respond.isPending} onClick={confirm}>
            {texts.confirm}
          </Button>
        </div>
      </div>
    </div>
  );
}
