// English texts of the unlock view: the Turkish file's keys, translated.
import type { bootstrap as bootstrapTr } from "../tr/unlock";
import type { Texts } from "../../texts";

export const bootstrap: Texts<typeof bootstrapTr> = {
  title: "Enter your master password",
  body: "Your master password is required to access backups. It is verified only on your device; the server never sees it.",
  passwordLabel: "Master password",
  submit: "Unlock",
  submitting: "Verifying…",
  logout: "Sign out",
  deriving: "Deriving key… {percent}",
  derivingHint: "Argon2id computation typically takes 1-2 seconds depending on your device.",
  errorWrongPassword: "Wrong master password. Please try again.",
  errorLockout: "Locked briefly after 3 failed attempts. Please wait a moment and try again.",
  errorServer: "The server did not respond. Check your connection and try again.",
  loadingSession: "Preparing your session…",
  errorServerLocked: "A temporary server-side lock was applied after too many failed attempts. Please wait for the countdown before retrying.",
  serverCountdown: "Time remaining before retry: {seconds}s",
  serverWarning: "{count} failed attempts in the last {window} minutes. Another failure may trigger a temporary server-side lock.",
};
