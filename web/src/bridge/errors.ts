/** A refused or failed bridge call, with the core's stable upper-case code. */
export class BridgeError extends Error {
  readonly code: string;
  readonly details: Record<string, unknown> | null;

  constructor(code: string, message: string, details: Record<string, unknown> | null = null) {
    super(message);
    this.name = "BridgeError";
    this.code = code;
    this.details = details;
  }
}

/** Codes of failures that happen on the page's side of the bridge. */
export const BRIDGE_UNAVAILABLE = "BRIDGE_UNAVAILABLE";
export const BRIDGE_RESPONSE_INVALID = "BRIDGE_RESPONSE_INVALID";

export type BridgeResponse =
  | { ok: true; value: unknown }
  | { ok: false; error: { code: string; message: string; details?: Record<string, unknown> | null } };

/** Turns a raw response (object or JSON text) into its value or a BridgeError. */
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
  throw new BridgeError(e.code, typeof e.message === "string" ? e.message : e.code, e.details ?? null);
}
