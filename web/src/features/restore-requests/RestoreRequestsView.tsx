import { useEffect, useRef, useState } from "react";
import type { RestoreRequestRow, RestoreRequestStatus } from "../../bridge";
import { useFolderChoice } from "../../flows/FolderChoice";
import { useFlow } from "../../flows/use_flow";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { Button, KpiTile, ViewPage, type ViewProps } from "../../kit";
import { navigate } from "../../state/nav_store";
import { AnswerDialog } from "./AnswerDialog";
import type { AnswerMode } from "./answer_rules";
import { RequestDetail } from "./RequestDetail";
import { RestoreBanner } from "./RestoreBanner";
import { StatusChip, STATUSES } from "./StatusChip";
import { useRestoreRequestList } from "./queries";
import "./restore-requests.css";

/** Restore requests sent from the mobile app: answered here, restored on this machine by the core. */
export function RestoreRequestsView({ title }: ViewProps) {
  const t = useT();
  const { locale } = useLocale();
  const [status, setStatus] = useState<RestoreRequestStatus | null>(null);
  const list = useRestoreRequestList(status);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [answerMode, setAnswerMode] = useState<AnswerMode | null>(null);
  const flow = useFlow("restore_request", (to) => navigate(to));
  const folder = useFolderChoice(t("desktop.restoreRequests.restoreFlow.pickerTitle"));
  const asked = useRef<string | null>(null);
  const send = flow.send;
  const choose = folder.choose;

  // An accepted request waits for its folder: ask once, and hand the answer (or the cancel) to the core.
  const starting = flow.state?.phase === "starting" ? flow.state.requestId : null;
  useEffect(() => {
    if (!starting || asked.current === starting) return;
    asked.current = starting;
    choose().then(
      (path) => send("folder", { request_id: starting, target_dir: path }),
      () => send("folder", { request_id: starting, target_dir: null }),
    );
  }, [starting, choose, send]);

  const when = (iso: string | null) => {
    if (!iso) return "—";
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? iso : d.toLocaleString(dateTag(locale));
  };
  const rows = list.data?.items ?? [];
  const figures = list.data?.figures;
  // The panel shows the request as the current list holds it; not listed, not shown.
  const selected = rows.find((r) => r.id === selectedId) ?? null;
  const closePanel = () => {
    setAnswerMode(null);
    setSelectedId(null);
  };

  return (
    <ViewPage name="restore-requests" title={title} subtitle={t("desktop.restoreRequests.subtitle")}>
      {flow.state && <RestoreBanner state={flow.state} onClose={() => void send("dismiss")} />}
      <div className="rr-kpis">
        <KpiTile label={t("desktop.restoreRequests.kpis.pending")} value={String(figures?.pending ?? 0)} testId="rr-kpi-pending" />
        <KpiTile label={t("desktop.restoreRequests.kpis.last24h")} value={String(figures?.last24h ?? 0)} testId="rr-kpi-last24h" />
        <KpiTile label={t("desktop.restoreRequests.kpis.accepted")} value={String(figures?.accepted ?? 0)} testId="rr-kpi-accepted" />
        <KpiTile label={t("desktop.restoreRequests.kpis.completed")} value={String(figures?.completed ?? 0)} testId="rr-kpi-completed" />
      </div>
      <div className="rr-filters">
        <label className="rr-filter">
          <span>{t("desktop.restoreRequests.filters.statusLabel")}:</span>
          <select
            value={status ?? ""}
            data-testid="rr-filter"
            onChange={(e) => setStatus((e.target.value || null) as RestoreRequestStatus | null)}
          >
            <option value="">{t("desktop.restoreRequests.filters.all")}</option>
            {STATUSES.map((s) => (
              <option key={s} value={s}>
                {t(`desktop.restoreRequests.status.${s}`)}
              </option>
            ))}
          </select>
        </label>
        <span className="rr-polling">{t("desktop.restoreRequests.polling.info")}</span>
      </div>

      {list.isLoading && <p data-testid="rr-loading">{t("desktop.restoreRequests.load.loading")}</p>}
      {list.isError && (
        <div className="rr-error" role="alert" data-testid="rr-error">
          <span>{t("desktop.restoreRequests.load.error")}</span>
          <Button testId="rr-retry" onClick={() => void list.refetch()}>
            {t("desktop.restoreRequests.load.retry")}
          </Button>
        </div>
      )}
      {list.isSuccess && rows.length === 0 && (
        <div className="rr-empty" data-testid="rr-empty">
          <span className="rr-empty__icon" aria-hidden="true">📥</span>
          <strong>{t("desktop.restoreRequests.empty.title")}</strong>
          <span>{t("desktop.restoreRequests.empty.body")}</span>
        </div>
      )}
      {rows.length > 0 && !list.isError && (
        <div className="rr-table-wrap">
          <table className="rr-table" data-testid="rr-table">
            <thead>
              <tr>
                <th>{t("desktop.restoreRequests.table.requestedAt")}</th>
                <th>{t("desktop.restoreRequests.table.snapshot")}</th>
                <th>{t("desktop.restoreRequests.table.device")}</th>
                <th>{t("desktop.restoreRequests.table.status")}</th>
                <th>{t("desktop.restoreRequests.table.notes")}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r: RestoreRequestRow) => (
                <tr key={r.id} data-testid="rr-row" data-request-id={r.id} tabIndex={0}
                  onClick={() => setSelectedId(r.id)}
                  onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && setSelectedId(r.id)}>
                  <td>{when(r.requestedAt)}</td>
                  <td className="rr-mono" title={r.snapshotId}>{r.snapshotShort}</td>
                  <td className="rr-mono" title={r.deviceId ?? ""}>{r.deviceShort}</td>
                  <td><StatusChip status={r.status} /></td>
                  <td className="rr-notes" data-testid="rr-notes">{r.notesCut}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}

      {selected && (
        <RequestDetail request={selected} when={when} onClose={closePanel} onAnswer={(mode) => setAnswerMode(mode)} />
      )}
      {selected && answerMode && (
        <AnswerDialog request={selected} mode={answerMode} onClose={() => setAnswerMode(null)} />
      )}
      {folder.chooser}
    </ViewPage>
  );
}
