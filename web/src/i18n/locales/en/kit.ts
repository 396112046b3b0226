// English texts of the shared components of the kit: the Turkish file's keys, translated.
import type { kit as kitTr } from "../tr/kit";
import type { Texts } from "../../texts";

export const kit: Texts<typeof kitTr> = {
  passwordField: {
    show: "Show",
    hide: "Hide",
    showLabel: "Show password",
    hideLabel: "Hide password",
  },
  progress: {
    bytes: "{done} / {total}",
    files: "{done} / {total} files",
    timeLeft: "Time left: {time}",
    current: "Last processed: {file}",
  },
  folders: {
    up: "Parent folder",
    places: "Places",
    empty: "This folder has no subfolders.",
    loadFailed: "Could not list the folders.",
    cancel: "Cancel",
    choose: "Choose this folder",
  },
  hint: {
    acknowledge: "Got it",
    close: "Close",
  },
  offsite: {
    endpoint: "Endpoint",
    endpointHint: "s3.example.com or 10.0.0.5:9000",
    bucket: "Bucket",
    region: "Region (optional)",
    prefix: "Folder prefix (optional)",
    accessKeyId: "Access key ID",
    secretAccessKey: "Secret access key",
    secretKept: "The saved secret key is kept; type a new one to replace it.",
    tls: "Use an encrypted connection (TLS)",
    errors: {
      OFFSITE_ENDPOINT_INVALID: "The endpoint is not valid. Example: s3.example.com or 10.0.0.5:9000",
      OFFSITE_BUCKET_INVALID: "The bucket name must be 3–63 lower-case letters, digits, dots or hyphens.",
      OFFSITE_REGION_INVALID: "The region may be up to 64 letters, digits, - or _.",
      OFFSITE_PREFIX_INVALID: "The folder prefix cannot start with / or contain . or .. parts.",
      OFFSITE_ACCESS_KEY_INVALID: "The access key ID must be 1–128 characters without spaces.",
      OFFSITE_SECRET_INVALID: "The secret key must be 1–256 characters without spaces.",
      OFFSITE_SECRET_REQUIRED: "Enter the secret access key.",
      OFFSITE_SECRET_UNREADABLE: "The saved secret key could not be opened; enter the secret key again.",
      OFFSITE_VAULT_LOCKED: "The vault is locked; unlock it with your master password first.",
      OFFSITE_AUTH_FAILED: "The storage service did not accept the access keys.",
      OFFSITE_BUCKET_NOT_FOUND: "No bucket with this name was found.",
      OFFSITE_UNREACHABLE: "The storage service could not be reached. Check the endpoint, the TLS setting and the connection.",
      OFFSITE_TARGET_IN_USE: "This bucket and folder hold another repository; choose another folder prefix.",
      OFFSITE_FOREIGN_OBJECT: "The storage service listed an object name that is not this repository's; nothing was copied. Contact your storage provider.",
      OFFSITE_WRONG_PASSWORD: "The copy there does not open with this account's master password.",
      OFFSITE_NO_REPOSITORY: "No backup copy was found in this bucket and folder.",
      OFFSITE_NOT_CONFIGURED: "Add an offsite target first.",
      OFFSITE_STORE_FAILED: "The setting could not be saved (disk error).",
      OFFSITE_SYNC_FAILED: "The copy could not be completed; it will be tried again after the next backup.",
      generic: "Something unexpected happened; please try again.",
    },
  },
};
