import { useEffect, useState } from "react";
import { BridgeError, type JobForm, type WizardCatalogue } from "../../bridge";
import { useT } from "../../i18n/I18nProvider";
import { isMessageKey, type MessageKey } from "../../i18n/keys";
import { Alert, Button, Field, ViewPage, type ViewProps } from "../../kit";
import { navigate } from "../../state/nav_store";
import { takeEditTarget } from "./edit_target";
import { TypeBadge } from "./JobBadges";
import { useEditForm, useSaveJob, useWizardCatalogue, wizardRules } from "./queries";
import { SourceForm, sourceText } from "./SourceForm";
import "./jobs.css";

type Step = 1 | 2 | 3 | 4;
const STEPS: readonly MessageKey[] = [
  "desktop.jobs.wizard.steps.type",
  "desktop.jobs.wizard.steps.source",
  "desktop.jobs.wizard.steps.schedule",
  "desktop.jobs.wizard.steps.summary",
];

/** The failure's text: the wizard's own checks by code, else the validator's or the service's message. */
function errorText(error: unknown, t: ReturnType<typeof useT>): string {
  if (error instanceof BridgeError) {
    const key = `desktop.jobs.wizard.errors.${error.code}`;
    return isMessageKey(key) ? t(key) : error.message;
  }
  return error instanceof Error ? error.message : String(error);
}

/** The new job wizard (and the same four steps to edit a job). */
export function JobWizardView({ title }: ViewProps) {
  const t = useT();
  const [editId] = useState(takeEditTarget);
  const catalogue = useWizardCatalogue();
  const stored = useEditForm(editId);
  const [form, setForm] = useState<JobForm | null>(null);
  const [step, setStep] = useState<Step>(1);
  const [mode, setMode] = useState<"simple" | "advanced">("simple");
  const [error, setError] = useState<string | null>(null);
  const save = useSaveJob();

  useEffect(() => {
    if (form) return;
    if (editId ? stored.data : catalogue.data) setForm(editId ? stored.data! : catalogue.data!.initialForm);
  }, [form, editId, stored.data, catalogue.data]);

  const leave = () => (editId ? navigate("job-detail", { jobId: editId }) : navigate("jobs"));
  const cat = catalogue.data;
  if (!cat || !form) {
    return (
      <ViewPage name="jobs-new" title={editId ? t("desktop.jobs.wizard.editTitle") : title}>
        <p className="jobs-state">{catalogue.isError || stored.isError ? t("desktop.jobs.view.loadError") : t("desktop.jobs.view.loading")}</p>
      </ViewPage>
    );
  }

  const update = (changes: Partial<JobForm>) => setForm((current) => (current ? { ...current, ...changes } : current));
  const canForward = (step === 1 && !!form.type) || (step === 2 && form.sources.length > 0) || (step === 3 && form.cron.trim() !== "");
  const submit = async () => {
    try {
      await save.mutateAsync({ id: editId, form });
      leave();
    } catch (failure) {
      setError(errorText(failure, t));
    }
  };
  const forward = () => {
    if (step === 4) return void submit();
    if (canForward) setStep((step + 1) as Step);
  };
  const backward = () => (step === 1 ? leave() : setStep((step - 1) as Step));
  const choose = async (type: string, hint?: string) => {
    try {
      update(await wizardRules.choose(form, type, hint));
    } catch (failure) {
      setError(errorText(failure, t));
    }
  };

  return (
    <ViewPage name="jobs-new" title={editId ? t("desktop.jobs.wizard.editTitle") : title}>
      <div className="jobs-wizard" data-testid="jobs-wizard">
        <div className="jobs-stepper-row">
          <ol className="jobs-stepper" data-testid="jobs-wizard-stepper">
            {STEPS.map((key, index) => {
              const position = index + 1;
              const state = position < step ? "is-done" : position === step ? "is-current" : "";
              return (
                <li key={key} className={state} data-step={position}>
                  <span className="jobs-stepper__num">{position < step ? "✓" : position}</span>
                  {t(key)}
                  {position < STEPS.length && <span className={`jobs-stepper__bar ${position < step ? "is-done" : ""}`} />}
                </li>
              );
            })}
          </ol>
          <div className="jobs-mode" role="group">
            <button type="button" className={mode === "simple" ? "is-on" : ""} onClick={() => setMode("simple")} data-testid="jobs-wizard-simple">
              {t("desktop.jobs.wizard.modeSimple")}
            </button>
            <button type="button" className={mode === "advanced" ? "is-on" : ""} onClick={() => setMode("advanced")} data-testid="jobs-wizard-advanced">
              {t("desktop.jobs.wizard.modeAdvanced")}
            </button>
          </div>
        </div>

        {step === 1 && <TypeStep catalogue={cat} form={form} onChoose={choose} />}
        {step === 2 && <SourceStep catalogue={cat} form={form} onChange={update} onError={(e) => setError(errorText(e, t))} />}
        {step === 3 && <ScheduleStep catalogue={cat} form={form} advanced={mode === "advanced"} onChange={update} />}
        {step === 4 && <SummaryStep form={form} />}

        {error && <Alert testId="jobs-wizard-error">{error}</Alert>}

        <div className="jobs-footer">
          <Button onClick={backward} testId="jobs-wizard-back">{`← ${t("desktop.jobs.wizard.back")}`}</Button>
          <div className="jobs-footer__right">
            <Button onClick={leave} testId="jobs-wizard-cancel">
              {t("desktop.jobs.wizard.cancel")}
            </Button>
            <Button variant="primary" onClick={forward} disabled={save.isPending} testId="jobs-wizard-next">
              {step < 4 ? `${t("desktop.jobs.wizard.next")} →` : save.isPending ? "…" : t(editId ? "desktop.jobs.wizard.update" : "desktop.jobs.wizard.save")}
            </Button>
          </div>
        </div>
      </div>
    </ViewPage>
  );
}

function TypeStep({ catalogue, form, onChoose }: { catalogue: WizardCatalogue; form: JobForm; onChoose: (type: string, hint?: string) => void }) {
  const t = useT();
  const [hintsOpen, setHintsOpen] = useState(false);
  return (
    <div className="jobs-step">
      <div>
        <h2>{t("desktop.jobs.wizard.typeTitle")}</h2>
        <p>{t("desktop.jobs.wizard.typeSubtitle")}</p>
      </div>
      <div className="jobs-tip">{`💡 ${t("desktop.jobs.wizard.typeTip")}`}</div>
      <button type="button" className="jobs-hints__toggle" onClick={() => setHintsOpen(!hintsOpen)} data-testid="jobs-wizard-hints-toggle">
        {`🏢 ${t("desktop.jobs.wizard.industryHintsTitle")} ${hintsOpen ? "▴" : "▾"}`}
      </button>
      {hintsOpen && (
        <div className="jobs-hints">
          {catalogue.hints.map((hint) => {
            const body = t(`desktop.jobs.wizard.industryHints.${hint.id}.body` as MessageKey);
            return (
              <button
                key={hint.id}
                type="button"
                className={`jobs-chip ${form.type === hint.type ? "is-on" : ""}`}
                title={body}
                onClick={() => onChoose(hint.type, hint.id)}
                data-testid={`jobs-wizard-hint-${hint.id}`}
              >
                <strong>{`${hint.icon} ${t(`desktop.jobs.wizard.industryHints.${hint.id}.label` as MessageKey)}`}</strong>
                <span className="jobs-chip__body">{body}</span>
              </button>
            );
          })}
        </div>
      )}
      <div className="jobs-cards">
        {catalogue.types.map((card) => (
          <button
            key={card.type}
            type="button"
            className={`jobs-card ${form.type === card.type ? "is-on" : ""}`}
            disabled={card.soon}
            onClick={() => onChoose(card.type)}
            data-testid={`jobs-wizard-type-${card.type}`}
            aria-pressed={form.type === card.type}
          >
            <TypeBadge badge={{ icon: card.icon, tone: card.soon ? "violet" : "grey" }} />
            <span className="jobs-card__label">{card.label}</span>
            <span className="jobs-card__desc">{card.description}</span>
            {form.type === card.type ? (
              <span className="jobs-card__tag jobs-tone--emerald">✓</span>
            ) : card.soon ? (
              <span className="jobs-card__tag jobs-tone--violet">{t("desktop.jobs.wizard.soon")}</span>
            ) : (
              card.popular && <span className="jobs-card__tag jobs-tone--amber">{t("desktop.jobs.wizard.popular")}</span>
            )}
          </button>
        ))}
      </div>
    </div>
  );
}

function SourceStep({ catalogue, form, onChange, onError }: {
  catalogue: WizardCatalogue;
  form: JobForm;
  onChange: (changes: Partial<JobForm>) => void;
  onError: (error: unknown) => void;
}) {
  const t = useT();
  const type = form.type ?? "folder";
  const product = type in catalogue.products;
  return (
    <div className="jobs-step">
      <div>
        <h2>{t("desktop.jobs.wizard.sourceTitle")}</h2>
        <p>{product ? t("desktop.jobs.wizard.sourceLineProduct", { product: type.toUpperCase() }) : t("desktop.jobs.wizard.sourceLineOther")}</p>
      </div>
      <Field
        id="jobs-wizard-name"
        label={t("desktop.jobs.wizard.nameLabel")}
        placeholder={t("desktop.jobs.wizard.namePlaceholder")}
        value={form.name}
        onChange={(e) => onChange({ name: e.target.value })}
        testId="jobs-wizard-name"
      />
      {form.sources.length > 0 && (
        <ul className="jobs-sources" data-testid="jobs-wizard-sources">
          {form.sources.map((source, index) => (
            <li key={index}>
              <span>{sourceText(source)}</span>
              <button
                type="button"
                className="jobs-link"
                aria-label={t("desktop.jobs.wizard.removeSource")}
                onClick={() => onChange({ sources: form.sources.filter((_, i) => i !== index) })}
              >
                ✕
              </button>
            </li>
          ))}
        </ul>
      )}
      <SourceForm type={type} catalogue={catalogue} onAdd={(source) => onChange({ sources: [...form.sources, source] })} onError={onError} />
    </div>
  );
}

function ScheduleStep({ catalogue, form, advanced, onChange }: { catalogue: WizardCatalogue; form: JobForm; advanced: boolean; onChange: (changes: Partial<JobForm>) => void }) {
  const t = useT();
  const number = (text: string) => (text.trim() === "" || Number.isNaN(Number(text)) ? 0 : Number(text));
  return (
    <div className="jobs-step">
      <div>
        <h2>{t("desktop.jobs.wizard.scheduleTitle")}</h2>
        <p>{t("desktop.jobs.wizard.scheduleLine", { name: form.name || t("desktop.jobs.wizard.unnamed"), type: form.type ?? "" })}</p>
      </div>
      <strong>{t("desktop.jobs.wizard.quickTitle")}</strong>
      <div className="jobs-quick">
        {catalogue.quickChoices.map((choice) => (
          <Button key={choice.cron} className={form.cron === choice.cron ? "is-on" : ""} onClick={() => onChange({ cron: choice.cron })} testId={`jobs-wizard-quick-${choice.cron.replace(/[^0-9]+/g, "-")}`}>
            {choice.label}
          </Button>
        ))}
      </div>
      <div className="jobs-cron">
        <Field id="jobs-wizard-cron" label={t("desktop.jobs.wizard.cronLabel")} value={form.cron} onChange={(e) => onChange({ cron: e.target.value })} testId="jobs-wizard-cron" />
        <span className="jobs-muted">{t("desktop.jobs.wizard.cronHint")}</span>
      </div>
      {advanced && (
        <div className="jobs-advanced" data-testid="jobs-wizard-advanced-panel">
          <h3>{`⚙ ${t("desktop.jobs.wizard.advancedTitle")}`}</h3>
          <Field id="jobs-wizard-window-from" label={t("desktop.jobs.wizard.windowFrom")} placeholder="18:00" value={form.windowFrom} onChange={(e) => onChange({ windowFrom: e.target.value })} testId="jobs-wizard-window-from" />
          <Field id="jobs-wizard-window-to" label={t("desktop.jobs.wizard.windowTo")} placeholder="06:00" value={form.windowTo} onChange={(e) => onChange({ windowTo: e.target.value })} testId="jobs-wizard-window-to" />
          <Field id="jobs-wizard-bw-office" type="number" min={0} label={t("desktop.jobs.wizard.bandwidthOffice")} value={String(form.bandwidthOffice)} onChange={(e) => onChange({ bandwidthOffice: number(e.target.value) })} />
          <Field id="jobs-wizard-bw-after" type="number" min={0} label={t("desktop.jobs.wizard.bandwidthAfter")} value={String(form.bandwidthAfter)} onChange={(e) => onChange({ bandwidthAfter: number(e.target.value) })} />
          <div className="jobs-select-field">
            <label htmlFor="jobs-wizard-missed">{t("desktop.jobs.wizard.missed")}</label>
            <select id="jobs-wizard-missed" value={form.missedPolicy} onChange={(e) => onChange({ missedPolicy: e.target.value as JobForm["missedPolicy"] })}>
              {(["run_on_startup", "wait_next", "notify"] as const).map((policy) => (
                <option key={policy} value={policy}>
                  {t(`desktop.jobs.wizard.missedPolicy.${policy}`)}
                </option>
              ))}
            </select>
          </div>
        </div>
      )}
    </div>
  );
}

function SummaryStep({ form }: { form: JobForm }) {
  const t = useT();
  const rows = (pairs: [MessageKey, string][]) => (
    <dl className="jobs-settings">
      {pairs.map(([key, value]) => (
        <div key={key} style={{ display: "contents" }}>
          <dt>{t(key)}</dt>
          <dd title={value}>{value}</dd>
        </div>
      ))}
    </dl>
  );
  const [before, middle, after] = splitEncryption(t("desktop.jobs.wizard.summary.encryptionBody"));
  return (
    <div className="jobs-step" data-testid="jobs-wizard-summary">
      <div>
        <h2>{t("desktop.jobs.wizard.summaryTitle")}</h2>
        <p>{t("desktop.jobs.wizard.summaryLine")}</p>
      </div>
      <div className="jobs-summary">
        <section className="jobs-panel">
          <h3 className="jobs-panel__title">{t("desktop.jobs.wizard.summary.job")}</h3>
          {rows([
            ["desktop.jobs.wizard.summary.name", form.name || "—"],
            ["desktop.jobs.wizard.summary.type", form.type ? form.type[0]!.toUpperCase() + form.type.slice(1) : "—"],
            ["desktop.jobs.wizard.summary.sources", t("desktop.jobs.wizard.summary.sourcesCount", { count: form.sources.length })],
            ["desktop.jobs.wizard.summary.description", form.description || "—"],
          ])}
        </section>
        <section className="jobs-panel">
          <h3 className="jobs-panel__title">{t("desktop.jobs.wizard.summary.schedule")}</h3>
          {rows([
            ["desktop.jobs.wizard.summary.cron", form.cron],
            ["desktop.jobs.wizard.summary.timezone", form.timezone],
            ["desktop.jobs.wizard.summary.window", form.windowFrom && form.windowTo ? `${form.windowFrom}—${form.windowTo}` : t("desktop.jobs.wizard.summary.windowNone")],
          ])}
        </section>
        <section className="jobs-panel">
          <h3 className="jobs-panel__title">{t("desktop.jobs.wizard.summary.retention")}</h3>
          {rows([
            ["desktop.jobs.wizard.summary.keepLatest", String(form.retentionKeepLatest)],
            ["desktop.jobs.wizard.summary.keepDaily", t("desktop.jobs.wizard.summary.days", { count: form.retentionKeepDaily })],
          ])}
        </section>
        <section className="jobs-panel">
          <h3 className="jobs-panel__title">{`✓ ${t("desktop.jobs.wizard.summary.encryption")}`}</h3>
          <p>
            {before[0]}
            <strong>{before[1]}</strong>
            {middle}
            <strong>{after[0]}</strong>
            {after[1]}
          </p>
        </section>
      </div>
    </div>
  );
}

/** The encryption note with its two names in bold: [[text, "AES-256-GCM"], text, ["Argon2id", text]]. */
function splitEncryption(template: string): [[string, string], string, [string, string]] {
  const [head = "", rest = ""] = template.split("{algo}");
  const [middle = "", tail = ""] = rest.split("{kdf}");
  return [[head, "AES-256-GCM"], middle, ["Argon2id", tail]];
}
