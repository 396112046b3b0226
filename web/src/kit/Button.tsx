import type { ButtonHTMLAttributes } from "react";
import "./Button.css";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  /** "primary": the brand-coloured main action of a form or view. */
  variant?: "default" | "primary";
  testId?: string;
}

/** A push button; `type` defaults to "button" so it never submits a form by accident. */
export function Button({ variant = "default", testId, className, type = "button", ...rest }: ButtonProps) {
  const classes = ["zv-button", variant === "primary" && "zv-button--primary", className].filter(Boolean).join(" ");
  return <button type={type} className={classes} data-testid={testId} {...rest} />;
}
