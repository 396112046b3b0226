// English texts of the settings view: the Turkish file's keys, translated.
import type { settings as settingsTr } from "../tr/settings";
import type { Texts } from "../../texts";

export const settings: Texts<typeof settingsTr> = {
  title: "Settings",
  subtitle: "Usage stats, security status, and support links.",
  usageTitle: "How much space have my backups used?",
  usageNote: "Total snapshot size on this device. Your cloud provider's actual usage is tracked separately on their dashboard.",
  usageCount: "({count} snapshot)",
  usageEmpty: "No backups yet. Once you create a job, usage will appear here.",
  securityTitle: "Security status",
  securityMasterKeyLabel: "Master password last update",
  securityRecoveryLabel: "Recovery key",
  securityRecoveryOk: "Saved during setup (keep on paper / in a safe)",
  supportTitle: "Where do I write for support?",
  supportEmail: "Email",
  supportEmailValue: "destek@zelvora.com.tr",
  supportWhatsapp: "WhatsApp (soon)",
  supportWhatsappValue: "Use the number in your signup welcome email",
  supportForm: "Web form",
  supportFormValue: "https://zelvora.com.tr/iletisim",
  byosTitle: "I'm about to reset my device — will my backups continue?",
  byosBody: "If you connected Drive / OneDrive (BYOS), your backups remain safe in your cloud. Sign in on the new device with your recovery phrase to regain full access. On a hosted plan, your entire backup history is preserved on our servers.",
};
