import { useEffect, useState } from "react";
import { BridgeError } from "../../bridge";
import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import {
  Alert,
  Button,
  Card,
  offsiteArgsOf,
  offsiteErrorText,
  offsiteInputOf,
  OffsiteTargetFields,
  type OffsiteTargetInput,
} from "../../kit";
import { useOffsiteStatus, useRemoveOffsite, useSaveOffsite, useSyncOffsiteNow } from "./queries";

/** A refusal's code and the field it names, from a bridge error. */
function refusalOf(error: unknown): { code: string; field: string | null } | null {
  if (!error) return null;
  if (error instanceof BridgeError) {
    const details = error.details as { field?: unknown } | null;
    return { code: error.code, field: typeof details?.field === "string" ? details.field : null };
  }
  return { code: "", field: null };
}

/** The offsite copy: where it goes, how the last copy went, and the form that sets the target. */
export function OffsiteCard() {
  const t = useT();
  const { locale } = useLocale();
  const status = useOffsiteStatus().data;
  const save = useSaveOffsite();
  const remove = useRemoveOffsite();
  const syncNow = useSyncOffsiteNow();
  const [input, setInput] = useState<OffsiteTargetInput>(() => offsiteInputOf(null));
  const [saved, setSaved] = useState(false);
  const target = status?.target ?? null;
  // The form starts from the stored target each time the core reports another one.
  const targetStamp = target ? `${target.updatedAt}|${target.bucket}` : "";
  useEffect(() => setInput(offsiteInputOf(target)), [targetStamp]); // eslint-disable-line react-hooks/exhaustive-deps

  const when = (iso: string | null | undefined) => {
    if (!iso) return "—";
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? "—" : d.toLocaleString(dateTag(locale), { dateStyle: "medium", timeStyle: "short" });
  };
  const busy = save.isPending || remove.isPending;
  const refusal = refusalOf(save.error ?? remove.error ?? syncNow.error);
  const figure = status?.figure ?? null;
  const syncing = status?.syncing ?? false;

  const submit = () => {
    if (busy) return;
    setSaved(false);
    save.mutate(offsiteArgsOf(input), { onSuccess: () => setSaved(true) });
  };

  return (
    <Card title={t("desktop.settings.offsiteTitle")} testId="settings-offsite">
      <p className="settings-muted settings-small">{t("desktop.settings.offsiteBody")}</p>
      {figure ? (
        <div className={`settings-offsite__status settings-offsite__status--${figure.tone}`} data-testid="settings-offsite-status">
          <strong data-testid="settings-offsite-line">{figure.line}</strong>
          {figure.state === "failed" && (
            <span data-testid="settings-offsite-failure">{offsiteErrorText(t, figure.code ?? "OFFSITE_SYNC_FAILED")}</span>
          )}
          {figure.at && <span>{t("desktop.settings.offsiteLastAt", { time: when(figure.at) })}</span>}
          {figure.lastSuccessAt && (
            <span data-testid="settings-offsite-last-success">
              {t("desktop.settings.offsiteLastSuccess", { time: when(figure.lastSuccessAt), size: figure.size })}
            </span>
          )}
        </div>
      ) : (
        <p data-testid="settings-offsite-none">{t("desktop.settings.offsiteNone")}</p>
      )}
      <form
        className="settings-offsite__form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <OffsiteTargetFields
          idPrefix="settings-offsite"
          value={input}
          onChange={(next) => {
            setSaved(false);
            setInput(next);
          }}
          secretKept={target?.secretSet ?? false}
          invalidField={refusal?.field}
          disabled={busy}
        />
        <Alert testId="settings-offsite-error">{refusal ? offsiteErrorText(t, refusal.code || "generic") : ""}</Alert>
        <div className="settings-offsite__actions">
          <Button type="submit" variant="primary" disabled={busy} testId="settings-offsite-save">
            {t("desktop.settings.offsiteSave")}
          </Button>
          {target && (
            <Button disabled={syncing || busy} onClick={() => syncNow.mutate(undefined)} testId="settings-offsite-sync">
              {syncing ? t("desktop.settings.offsiteSyncing") : t("desktop.settings.offsiteSyncNow")}
            </Button>
          )}
          {target && (
            <Button
              disabled={busy}
              onClick={() => {
                if (window.confirm(t("desktop.settings.offsiteRemoveConfirm"))) remove.mutate(undefined);
              }}
              testId="settings-offsite-remove"
            >
              {t("desktop.settings.offsiteRemove")}
            </Button>
          )}
          {saved && (
            <span className="settings-ok" data-testid="settings-offsite-saved">
              {t("desktop.settings.offsiteSaved")}
            </span>
          )}
        </div>
      </form>
    </Card>
  );
}
