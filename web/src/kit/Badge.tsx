import type { CSSProperties, ReactNode } from "react";
import "./Badge.css";

export type BadgeVariant = "default" | "success" | "warning" | "danger" | "info";

export interface BadgeProps {
  variant?: BadgeVariant;
  children?: ReactNode;
  icon?: ReactNode;
  ariaLabel?: string;
  /** Announce changes of the content politely (a live status). */
  liveStatus?: boolean;
  className?: string;
  style?: CSSProperties;
  "data-testid"?: string;
}

export function Badge({ variant = "default", children, icon, ariaLabel, liveStatus, className, style, ...rest }: BadgeProps) {
  return (
    <span
      className={["zv-badge", `zv-badge--${variant}`, className].filter(Boolean).join(" ")}
      style={style}
      aria-label={ariaLabel}
      role={liveStatus ? "status" : undefined}
      aria-live={liveStatus ? "polite" : undefined}
      data-testid={rest["data-testid"]}
    >
      {icon}
      {children}
    </span>
  );
}
