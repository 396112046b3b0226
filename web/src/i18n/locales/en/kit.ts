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
};
