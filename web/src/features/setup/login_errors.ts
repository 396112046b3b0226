import { BridgeError } from "../../bridge";

export type LoginOutcome = { kind: "twoFactor" } | { kind: "message"; text: string } | { kind: "generic" };

/**
 * Failures that never came from a service reply: no connection, a cancelled
 * call, a reply that is not JSON, a request body that broke its record's
 * rules (nothing was sent), or the bridge itself refusing the call.
 */
const NOT_FROM_SERVICE = new Set([
  "NETWORK_ERROR",
  "REQUEST_CANCELLED",
  "RESPONSE_NOT_JSON",
  "VALIDATION_ERROR",
  "INVALID_ARGUMENT",
  "UNKNOWN_COMMAND",
  "PERMISSION_DENIED",
  "BRIDGE_UNAVAILABLE",
  "BRIDGE_RESPONSE_INVALID",
]);

/**
 * What the sign-in form shows for a failed sign-in: the two-factor field for
 * "AUTH_2FA_REQUIRED", the message of a service failure (the service's own
 * text or the client's "HTTP …" / validator text), else the generic text.
 */
export function classifyLoginFailure(error: unknown): LoginOutcome {
  if (!(error instanceof BridgeError)) return { kind: "generic" };
  if (error.code === "AUTH_2FA_REQUIRED") return { kind: "twoFactor" };
  const fromService = typeof error.details?.status === "number" || !NOT_FROM_SERVICE.has(error.code);
  return fromService && error.message ? { kind: "message", text: error.message } : { kind: "generic" };
}
