import type { InputHTMLAttributes, ReactNode } from "react";
import "./Field.css";

export interface FieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "id"> {
  id: string;
  label: string;
  testId?: string;
  /** Spaced digits for a one-time code. */
  code?: boolean;
  /** Drawn inside the input's right edge (a show/hide switch). */
  trailing?: ReactNode;
}

/** A labelled text input. */
export function Field({ id, label, testId, code = false, trailing, className, ...input }: FieldProps) {
  const classes = ["zv-field", code && "zv-field--code", className].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      <label className="zv-field__label" htmlFor={id}>
        {label}
      </label>
      <div className="zv-field__control">
        <input id={id} data-testid={testId} {...input} />
        {trailing}
      </div>
    </div>
  );
}
