// English texts of the notices of critical notifications: the Turkish file's keys, translated.
import type { notifications as notificationsTr } from "../tr/notifications";
import type { Texts } from "../../texts";

export const notifications: Texts<typeof notificationsTr> = {
  listLabel: "Notifications",
  open: "Open",
  dismiss: "Dismiss",
} as const;
