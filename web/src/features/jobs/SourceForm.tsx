import { useState } from "react";
import type { WizardCatalogue } from "../../bridge";
import { useT } from "../../i18n/I18nProvider";
import { Button, Field } from "../../kit";
import { isDesktopRuntime, pickDirectory } from "../../platform/runtime";
import { wizardRules } from "./queries";

type Source = Record<string, unknown>;

/** What a listed source shows: its path, else its install path, else its database, else its JSON. */
export function sourceText(source: Source): string {
  for (const key of ["path", "installPath", "database"]) if (typeof source[key] === "string") return source[key] as string;
  return JSON.stringify(source);
}

interface Props {
  type: string;
  catalogue: WizardCatalogue;
  onAdd: (source: Source) => void;
  onError: (error: unknown) => void;
}

/** The form of the chosen type; its fields start afresh each time the step is shown. */
export function SourceForm(props: Props) {
  const { type, catalogue } = props;
  if (type === "folder" || type === "system" || type === "pst") return <FolderForm {...props} />;
  const product = catalogue.products[type as keyof WizardCatalogue["products"]];
  if (product) return <ProductForm {...props} product={product} />;
  if (type === "database") return <DatabaseForm {...props} />;
  if (type === "imap") return <ImapForm {...props} />;
  return null;
}

function useAdd({ type, onAdd, onError }: Props) {
  return async (fields: Record<string, string>) => {
    try {
      onAdd(await wizardRules.source(type, fields));
      return true;
    } catch (error) {
      onError(error);
      return false;
    }
  };
}

function FolderForm(props: Props) {
  const t = useT();
  const add = useAdd(props);
  const [path, setPath] = useState("");
  const pick = async () => {
    try {
      const chosen = await pickDirectory({ title: t("desktop.jobs.wizard.pickerTitle") });
      if (chosen) setPath(chosen);
    } catch (error) {
      props.onError(error);
    }
  };
  return (
    <div className="jobs-form-row">
      <Field id="jobs-wizard-path" label={t("desktop.jobs.wizard.pathLabel")} placeholder={t("desktop.jobs.wizard.pathPlaceholder")} value={path} onChange={(e) => setPath(e.target.value)} testId="jobs-wizard-path" />
      {isDesktopRuntime() && (
        <Button onClick={pick} testId="jobs-wizard-pick">
          {t("desktop.jobs.wizard.pickFolder")}
        </Button>
      )}
      <Button disabled={path === ""} onClick={async () => (await add({ path })) && setPath("")} testId="jobs-wizard-add">
        {t("desktop.jobs.wizard.add")}
      </Button>
    </div>
  );
}

function ProductForm(props: Props & { product: WizardCatalogue["products"]["logo"] }) {
  const t = useT();
  const add = useAdd(props);
  const { product } = props;
  const [installPath, setInstallPath] = useState(product.defaultInstallPath);
  const [database, setDatabase] = useState("");
  return (
    <>
      <div className="jobs-form-row">
        <Field id="jobs-wizard-install" label={t("desktop.jobs.wizard.installPath")} value={installPath} onChange={(e) => setInstallPath(e.target.value)} testId="jobs-wizard-install" />
        <Field id="jobs-wizard-database" label={t("desktop.jobs.wizard.databaseName")} placeholder={t("desktop.jobs.wizard.databasePlaceholder")} value={database} onChange={(e) => setDatabase(e.target.value)} testId="jobs-wizard-database" />
        <Button disabled={!installPath || !database} onClick={() => add({ installPath, database })} testId="jobs-wizard-add">
          {t("desktop.jobs.wizard.addProduct")}
        </Button>
      </div>
      <div className="jobs-info" data-testid="jobs-wizard-product">
        {`ℹ ${product.productName}: ${product.shortDescription}`}
        <p>{product.databaseNotes}</p>
      </div>
    </>
  );
}

function DatabaseForm(props: Props) {
  const t = useT();
  const add = useAdd(props);
  const [engine, setEngine] = useState(props.catalogue.databaseEngines[0]?.kind ?? "postgres");
  const [host, setHost] = useState("localhost");
  const [database, setDatabase] = useState("");
  return (
    <div className="jobs-form-row">
      <div className="jobs-select-field">
        <label htmlFor="jobs-wizard-engine">{t("desktop.jobs.wizard.engine")}</label>
        <select id="jobs-wizard-engine" value={engine} onChange={(e) => setEngine(e.target.value)}>
          {props.catalogue.databaseEngines.map((option) => (
            <option key={option.kind} value={option.kind}>
              {option.label}
            </option>
          ))}
        </select>
      </div>
      <Field id="jobs-wizard-host" label={t("desktop.jobs.wizard.host")} value={host} onChange={(e) => setHost(e.target.value)} />
      <Field id="jobs-wizard-database" label={t("desktop.jobs.wizard.databaseName")} value={database} onChange={(e) => setDatabase(e.target.value)} testId="jobs-wizard-database" />
      <Button disabled={!database} onClick={() => add({ engine, host, database })} testId="jobs-wizard-add">
        {t("desktop.jobs.wizard.add")}
      </Button>
    </div>
  );
}

function ImapForm(props: Props) {
  const t = useT();
  const add = useAdd(props);
  const [host, setHost] = useState(props.catalogue.imapHost);
  const [email, setEmail] = useState("");
  return (
    <div className="jobs-form-row">
      <Field id="jobs-wizard-imap-host" label={t("desktop.jobs.wizard.imapHost")} value={host} onChange={(e) => setHost(e.target.value)} />
      <Field id="jobs-wizard-email" type="email" label={t("desktop.jobs.wizard.email")} value={email} onChange={(e) => setEmail(e.target.value)} testId="jobs-wizard-email" />
      <Button disabled={!host || !email} onClick={() => add({ host, email })} testId="jobs-wizard-add">
        {t("desktop.jobs.wizard.add")}
      </Button>
    </div>
  );
}
