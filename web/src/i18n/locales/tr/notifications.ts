// Turkish texts of the notices of critical notifications (browser mode's own
// notification list).

export const notifications = {
  listLabel: "Bildirimler",
  open: "Aç",
  dismiss: "Kapat",
} as const;
