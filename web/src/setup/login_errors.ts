import { BridgeError } from "../bridge";

export type LoginOutcome = { kind: "twoFactor" } | { kind: "message"; text: string } | { kind: "generic" };

/**
 * What the sign-in form shows for a failed sign-in. A service failure (the
 * core's DesktopApiError: it carries the HTTP status, or an AUTH_/API_ code)
 * shows its own message; anything else (no connection, a body that breaks
 * its rule, a reply that is not JSON) shows the form's generic text.
 */
export function classifyLoginFailure(error: unknown): LoginOutcome {
  if (!(error instanceof BridgeError)) return { kind: "generic" };
  if (error.code === "AUTH_2FA_REQUIRED") return { kind: "twoFactor" };
  const fromService = typeof error.details?.status === "number" || /^(AUTH|API)_/.test(error.code);
  return fromService && error.message ? { kind: "message", text: error.message } : { kind: "generic" };
}
