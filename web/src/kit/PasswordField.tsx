import { useState } from "react";
import { useT } from "../i18n/I18nProvider";
import { Field, type FieldProps } from "./Field";
import "./PasswordField.css";

export interface PasswordFieldProps extends Omit<FieldProps, "type" | "trailing" | "code"> {
  /** Whether the text is shown; left out, the field keeps it itself. */
  shown?: boolean;
  onShownChange?: (shown: boolean) => void;
  /** Without the switch (a confirmation field that follows another field's switch). */
  toggle?: boolean;
  toggleTestId?: string;
}

/**
 * A password input with a show/hide switch inside its right edge. The switch
 * is skipped by the Tab key, so typing flows from field to field.
 */
export function PasswordField({ shown, onShownChange, toggle = true, toggleTestId, className, ...field }: PasswordFieldProps) {
  const t = useT();
  const [ownShown, setOwnShown] = useState(false);
  const visible = shown ?? ownShown;
  const flip = () => {
    setOwnShown(!visible);
    onShownChange?.(!visible);
  };
  return (
    <Field
      {...field}
      className={["zv-password", className].filter(Boolean).join(" ")}
      type={visible ? "text" : "password"}
      trailing={
        toggle && (
          <button
            type="button"
            className="zv-password__toggle"
            tabIndex={-1}
            data-testid={toggleTestId}
            aria-label={visible ? t("desktop.kit.passwordField.hideLabel") : t("desktop.kit.passwordField.showLabel")}
            onClick={flip}
          >
            {visible ? t("desktop.kit.passwordField.hide") : t("desktop.kit.passwordField.show")}
          </button>
        )
      }
    />
  );
}
