import type { ReactNode } from "react";
import "./Alert.css";

/** The error line of a form, read out when its text changes; empty, it keeps its room. */
export function Alert({ children, testId }: { children?: ReactNode; testId?: string }) {
  return (
    <p className="zv-alert" role="alert" data-testid={testId}>
      {children}
    </p>
  );
}

/** A warning line that is not an error of the form (a countdown, a risk). */
export function Notice({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <p className="zv-notice" data-testid={testId}>
      {children}
    </p>
  );
}
