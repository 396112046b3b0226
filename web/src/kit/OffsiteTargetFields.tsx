import { useT, type Translate } from "../i18n/I18nProvider";
import { Field } from "./Field";
import { PasswordField } from "./PasswordField";
import "./OffsiteTargetFields.css";

/** What the accountant types for an offsite target; the core checks it. */
export interface OffsiteTargetInput {
  endpoint: string;
  bucket: string;
  region: string;
  prefix: string;
  accessKeyId: string;
  secretAccessKey: string;
  useTls: boolean;
}

/** A stored target as the core reports it (its secret key never among it). */
export interface OffsiteTargetShown {
  endpoint: string;
  bucket: string;
  region: string;
  prefix: string;
  accessKeyId: string;
  disableTls: boolean;
}

export function offsiteInputOf(target: OffsiteTargetShown | null): OffsiteTargetInput {
  return {
    endpoint: target?.endpoint ?? "",
    bucket: target?.bucket ?? "",
    region: target?.region ?? "",
    prefix: target?.prefix ?? "",
    accessKeyId: target?.accessKeyId ?? "",
    secretAccessKey: "",
    useTls: target ? !target.disableTls : true,
  };
}

/** The arguments of offsite_save and setup_restore_offsite; a blank secret is left out. */
export function offsiteArgsOf(input: OffsiteTargetInput) {
  return {
    endpoint: input.endpoint,
    bucket: input.bucket,
    region: input.region,
    prefix: input.prefix,
    accessKeyId: input.accessKeyId,
    disableTls: !input.useTls,
    ...(input.secretAccessKey ? { secretAccessKey: input.secretAccessKey } : {}),
  };
}

const ERROR_CODES = [
  "OFFSITE_ENDPOINT_INVALID",
  "OFFSITE_BUCKET_INVALID",
  "OFFSITE_REGION_INVALID",
  "OFFSITE_PREFIX_INVALID",
  "OFFSITE_ACCESS_KEY_INVALID",
  "OFFSITE_SECRET_INVALID",
  "OFFSITE_SECRET_REQUIRED",
  "OFFSITE_SECRET_UNREADABLE",
  "OFFSITE_VAULT_LOCKED",
  "OFFSITE_AUTH_FAILED",
  "OFFSITE_BUCKET_NOT_FOUND",
  "OFFSITE_UNREACHABLE",
  "OFFSITE_TARGET_IN_USE",
  "OFFSITE_FOREIGN_OBJECT",
  "OFFSITE_WRONG_PASSWORD",
  "OFFSITE_NO_REPOSITORY",
  "OFFSITE_NOT_CONFIGURED",
  "OFFSITE_STORE_FAILED",
  "OFFSITE_SYNC_FAILED",
] as const;
type OffsiteErrorCode = (typeof ERROR_CODES)[number];

/** The catalogue text of an offsite failure's code; a code the page does not know reads as the generic text. */
export function offsiteErrorText(t: Translate, code: string | null | undefined): string {
  if (!code) return "";
  return (ERROR_CODES as readonly string[]).includes(code)
    ? t(`desktop.kit.offsite.errors.${code as OffsiteErrorCode}`)
    : t("desktop.kit.offsite.errors.generic");
}

export interface OffsiteTargetFieldsProps {
  value: OffsiteTargetInput;
  onChange: (value: OffsiteTargetInput) => void;
  /** A secret is stored already: the field may stay blank. */
  secretKept?: boolean;
  /** The field the core named in its refusal. */
  invalidField?: string | null;
  disabled?: boolean;
  /** Prefix of the fields' ids and test ids ("settings-offsite", "setup-offsite"). */
  idPrefix: string;
}

/** The fields of an S3-compatible offsite target: endpoint, bucket, region, prefix, the key pair and TLS. */
export function OffsiteTargetFields({ value, onChange, secretKept = false, invalidField, disabled, idPrefix }: OffsiteTargetFieldsProps) {
  const t = useT();
  const text = (name: Exclude<keyof OffsiteTargetInput, "useTls" | "secretAccessKey">, label: string, extra: object = {}) => (
    <Field
      id={`${idPrefix}-${name}`}
      testId={`${idPrefix}-${name}`}
      label={label}
      value={value[name]}
      disabled={disabled}
      autoComplete="off"
      spellCheck={false}
      aria-invalid={invalidField === name || undefined}
      onChange={(e) => onChange({ ...value, [name]: e.target.value })}
      {...extra}
    />
  );
  return (
    <div className="zv-offsite-fields">
      {text("endpoint", t("desktop.kit.offsite.endpoint"), { placeholder: t("desktop.kit.offsite.endpointHint") })}
      {text("bucket", t("desktop.kit.offsite.bucket"))}
      {text("region", t("desktop.kit.offsite.region"))}
      {text("prefix", t("desktop.kit.offsite.prefix"))}
      {text("accessKeyId", t("desktop.kit.offsite.accessKeyId"))}
      <PasswordField
        id={`${idPrefix}-secretAccessKey`}
        testId={`${idPrefix}-secretAccessKey`}
        label={t("desktop.kit.offsite.secretAccessKey")}
        value={value.secretAccessKey}
        disabled={disabled}
        autoComplete="new-password"
        placeholder={secretKept ? "••••••••" : undefined}
        aria-invalid={invalidField === "secretAccessKey" || undefined}
        onChange={(e) => onChange({ ...value, secretAccessKey: e.target.value })}
      />
      {secretKept && <p className="zv-offsite-fields__note">{t("desktop.kit.offsite.secretKept")}</p>}
      <label className="zv-offsite-fields__tls">
        <input
          type="checkbox"
          data-testid={`${idPrefix}-tls`}
          checked={value.useTls}
          disabled={disabled}
          onChange={(e) => onChange({ ...value, useTls: e.target.checked })}
        />
        {t("desktop.kit.offsite.tls")}
      </label>
    </div>
  );
}
