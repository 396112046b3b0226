import { useEffect, useState, type ReactNode } from "react";
import { useT } from "../i18n/I18nProvider";
import { readFlag, writeFlag } from "./local_flags";
import "./ContextualHint.css";

export type HintVariant = "info" | "warn" | "success";

export interface ContextualHintProps {
  /** Unique; part of the storage key of the acknowledgement. */
  id: string;
  title: string;
  body: ReactNode;
  /** The action button shows only when both are given. */
  actionLabel?: string;
  onAction?: () => void;
  variant?: HintVariant;
}

const SIGNS: Record<HintVariant, string> = { info: "💡", warn: "⚠️", success: "✅" };

export const hintStorageKey = (id: string) => `zelvora:hint:${id}:dismissed`;

/**
 * A small card a view places where users get stuck. "Anladım" hides it for
 * good on this machine (also in another window showing it); "✕" hides it
 * until the view is shown again.
 */
export function ContextualHint({ id, title, body, actionLabel, onAction, variant = "info" }: ContextualHintProps) {
  const t = useT();
  const key = hintStorageKey(id);
  const [hidden, setHidden] = useState(() => readFlag(key));

  useEffect(() => {
    if (hidden) return;
    const onStorage = (event: StorageEvent) => {
      if (event.key === key && event.newValue === "1") setHidden(true);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [key, hidden]);

  if (hidden) return null;
  return (
    <div className={`zv-hint zv-hint--${variant}`} role="note" data-testid={`hint-${id}`}>
      <span className="zv-hint__sign" aria-hidden>
        {SIGNS[variant]}
      </span>
      <div className="zv-hint__content">
        <strong className="zv-hint__title">{title}</strong>
        <div className="zv-hint__body">{body}</div>
        <div className="zv-hint__actions">
          {actionLabel && onAction && (
            <button type="button" className="zv-hint__action" onClick={onAction} data-testid={`hint-${id}-action`}>
              {actionLabel} →
            </button>
          )}
          <button
            type="button"
            className="zv-hint__ack"
            onClick={() => {
              writeFlag(key);
              setHidden(true);
            }}
            data-testid={`hint-${id}-ack`}
          >
            {t("desktop.kit.hint.acknowledge")}
          </button>
        </div>
      </div>
      <button type="button" className="zv-hint__close" aria-label={t("desktop.kit.hint.close")} onClick={() => setHidden(true)} data-testid={`hint-${id}-close`}>
        ✕
      </button>
    </div>
  );
}
