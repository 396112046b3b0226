// The one failure shape of the bridge, as the page holds it: the core's
// stable code, a message for a person, details, and where it arose (kind).
// Page code decides by `code` and `kind` only.
import type { BridgeError as BridgeErrorBody, ErrorKind } from "./contract.gen";

const KINDS: readonly ErrorKind[] = ["service", "network", "local"];

export function isErrorKind(value: unknown): value is ErrorKind {
  return typeof value === "string" && (KINDS as readonly string[]).includes(value);
}

/** A refused or failed bridge call. */
export class BridgeError extends Error implements BridgeErrorBody {
  readonly code: string;
  readonly details: Record<string, unknown> | null;
  readonly kind: ErrorKind;

  constructor(code: string, message: string, details: Record<string, unknown> | null = null, kind: ErrorKind = "local") {
    super(message);
    this.name = "BridgeError";
    this.code = code;
    this.details = details;
    this.kind = kind;
  }
}

/** Codes of failures that happen on the page's side of the bridge (kind "local"). */
export const BRIDGE_UNAVAILABLE = "BRIDGE_UNAVAILABLE";
export const BRIDGE_RESPONSE_INVALID = "BRIDGE_RESPONSE_INVALID";

export type BridgeResponse = { ok: true; value: unknown } | { ok: false; error: Partial<BridgeErrorBody> };

/**
 * Turns a raw response (object or JSON text) into its value or a BridgeError.
 * An error without a known kind reads as "local".
 */
export function settle(raw: unknown): unknown {
  let response: unknown = raw;
  if (typeof raw === "string") {
    try {
      response = JSON.parse(raw);
    } catch {
      throw new BridgeError(BRIDGE_RESPONSE_INVALID, "Köprü yanıtı JSON değil");
    }
  }
  if (typeof response !== "object" || response === null || !("ok" in response)) {
    throw new BridgeError(BRIDGE_RESPONSE_INVALID, "Köprü yanıtı geçersiz");
  }
  const r = response as BridgeResponse;
  if (r.ok === true) return r.value ?? null;
  const e = r.error;
  if (typeof e !== "object" || e === null || typeof e.code !== "string") {
    throw new BridgeError(BRIDGE_RESPONSE_INVALID, "Köprü yanıtı geçersiz");
  }
  const details = typeof e.details === "object" && e.details !== null ? e.details : null;
  throw new BridgeError(e.code, typeof e.message === "string" ? e.message : e.code, details, isErrorKind(e.kind) ? e.kind : "local");
}
