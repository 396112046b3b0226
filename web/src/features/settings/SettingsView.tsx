import { useLocale, useT } from "../../i18n/I18nProvider";
import { dateTag } from "../../i18n/locales";
import { Card, formatSize, ViewPage, type ViewProps } from "../../kit";
import { useAuthStore } from "../../state/session_store";
import { OffsiteCard } from "./OffsiteCard";
import { useSettingsOverview } from "./queries";
import "./settings.css";

/** Usage, security state, support and what a device reset means; read-only. */
export function SettingsView({ title }: ViewProps) {
  const t = useT();
  const { locale } = useLocale();
  const overview = useSettingsOverview();
  const user = useAuthStore((s) => s.user);
  const account = useAuthStore((s) => s.account);
  const usage = overview.data?.usage ?? null;
  const total = usage ? usage.totalBytes : "0";
  const changedAt = overview.data?.masterPasswordChangedAt ?? null;
  const changedText = (() => {
    if (!changedAt) return "—";
    const d = new Date(changedAt);
    return Number.isNaN(d.getTime()) ? "—" : d.toLocaleDateString(dateTag(locale));
  })();
  const email = overview.data?.support.email ?? t("desktop.settings.supportEmailValue");
  const formUrl = overview.data?.support.formUrl ?? t("desktop.settings.supportFormValue");

  return (
    <ViewPage name="settings" title={title} subtitle={t("desktop.settings.subtitle")}>
      <div className="settings-cards">
        <Card title={t("desktop.settings.usageTitle")} testId="settings-usage">
          {overview.isLoading ? (
            <p className="settings-usage__value" data-testid="settings-usage-value">…</p>
          ) : total === "0" ? (
            <p data-testid="settings-usage-empty">{t("desktop.settings.usageEmpty")}</p>
          ) : (
            <p className="settings-usage__line">
              <span className="settings-usage__value" data-testid="settings-usage-value">{formatSize(total)}</span>{" "}
              <span className="settings-muted" data-testid="settings-usage-count">
                {t("desktop.settings.usageCount", { count: String(usage?.count ?? 0) })}
              </span>
            </p>
          )}
          <p className="settings-muted settings-small">{t("desktop.settings.usageNote")}</p>
        </Card>

        <Card title={t("desktop.settings.securityTitle")} testId="settings-security">
          <dl className="settings-rows">
            <dt>{t("desktop.settings.securityMasterKeyLabel")}</dt>
            <dd data-testid="settings-master-changed">{changedText}</dd>
            <dt>{t("desktop.settings.securityRecoveryLabel")}</dt>
            <dd className="settings-ok">✓ {t("desktop.settings.securityRecoveryOk")}</dd>
          </dl>
        </Card>

        <Card title={t("desktop.settings.supportTitle")} testId="settings-support">
          <dl className="settings-rows">
            <dt>{t("desktop.settings.supportEmail")}</dt>
            <dd>
              <a href={`mailto:${email}`} data-testid="settings-support-email">{email}</a>
            </dd>
            <dt>{t("desktop.settings.supportWhatsapp")}</dt>
            <dd>{t("desktop.settings.supportWhatsappValue")}</dd>
            <dt>{t("desktop.settings.supportForm")}</dt>
            <dd>
              <a href={formUrl} target="_blank" rel="noreferrer noopener" referrerPolicy="no-referrer" data-testid="settings-support-form">
                {formUrl}
              </a>
            </dd>
          </dl>
          {user?.email && (
            <p className="settings-muted settings-small" data-testid="settings-account">
              {`${user.email} · ${account?.account_type ?? "—"}`}
            </p>
          )}
        </Card>

        <OffsiteCard />

        <div className="settings-byos" data-testid="settings-byos">
          <h2>{t("desktop.settings.byosTitle")}</h2>
          <p>{t("desktop.settings.byosBody")}</p>
        </div>
      </div>
    </ViewPage>
  );
}
