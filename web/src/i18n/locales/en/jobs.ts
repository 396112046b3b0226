// English texts of the jobs list, the job wizard and the job detail: the Turkish file's keys, translated.
import type { jobs as jobsTr } from "../tr/jobs";
import type { Texts } from "../../texts";

export const jobs: Texts<typeof jobsTr> = {
  title: "Backup Jobs",
  subtitle: "Back up your taxpayer clients' data automatically with scheduled jobs.",
  newButton: "+ New Job",
  pauseAll: "Pause All",
  empty: {
    title: "No jobs yet",
    body: "Pick a preset and point to the source folder; the first backup starts as soon as the job is saved.",
    cta: "+ Create First Job",
  },
  banner: {
    title: "First job? Get started in 30 seconds.",
    body: "Pick one of the ready presets for Logo, Mikro, ETA or Netsis; we fill in the rest.",
  },
  kpis: {
    active: "Active Jobs",
    success7d: "Last 7 days success",
    nextRun: "Next backup",
    totalSize: "Total backup space",
  },
  filters: {
    searchPlaceholder: "Search job name or tag…",
    allTypes: "All types",
    allStatuses: "All statuses",
    savedView: "Saved view",
  },
  savedViews: {
    presetGroup: "Suggested",
    userGroup: "My views",
    addNew: "+ New view",
    namePrompt: "View name",
    preset: {
      all: "All",
      maliMusavir: "Accountants",
      kritik: "Critical",
    },
  },
  table: {
    name: "Job",
    type: "Type",
    schedule: "Schedule",
    lastRun: "Last Run",
    status: "Status",
    size: "Size",
  },
  status: {
    active: "Active",
    paused: "Paused",
    error: "Error",
    draft: "Draft",
  },
  runStatus: {
    success: "Success",
    warning: "Warning",
    failed: "Failed",
    running: "Running",
    queued: "Queued",
    cancelled: "Cancelled",
  },
  actions: {
    runNow: "Run Now",
    dryRun: "Dry Run",
    pause: "Pause",
    resume: "Resume",
    edit: "Edit",
    delete: "Delete",
  },
  wizard: {
    modeSimple: "Simple",
    modeAdvanced: "Advanced",
    next: "Next",
    back: "Back",
    cancel: "Cancel",
    save: "Create Job",
    typeTitle: "What do you want to back up?",
    typeSubtitle: "11 source types are supported.",
    typeTip: "For Logo / Mikro / Eta / Netsis, picking a preset auto-configures DB path and dump scripts.",
    industryHintsTitle: "Pick by industry",
    sourceTitle: "Add sources",
    scheduleTitle: "How often should we back up?",
    nameLabel: "Job name",
    cronLabel: "Cron (6-field)",
    cronHint: "E.g.: 0 0 22 * * * (every day 22:00). Fields: sec min hour day month dow.",
    steps: {
      type: "Type",
      source: "Source",
      schedule: "Schedule",
      summary: "Summary & Confirm",
    },
    industryHints: {
      wp_woo: {
        label: "WordPress / WooCommerce",
        body: "Site files + MySQL together. During peak sales hours, hourly backups are recommended.",
      },
      eticaret_panel: {
        label: "Ticimax / IdeaSoft / İkas",
        body: "Panel export + product images folder. 4 backups per day (every 6 hours) is enough.",
      },
      belgelerim: {
        label: "My Documents / My Business",
        body: "Word, Excel, PDF, invoices, contracts folder. 1 daily backup (evening 19:00).",
      },
      outlook_pst: {
        label: "Outlook PST",
        body: "Outlook .pst archive (mailbox backup). Weekly Monday 08:00.",
      },
      hukuk_uyap: {
        label: "UYAP + Contracts",
        body: "UYAP downloaded files + client contracts folder. Hourly backups.",
      },
      hukuk_tebligat: {
        label: "e-Tebligat Archive",
        body: "PTT e-tebligat downloaded files. Daily 22:00.",
      },
      dis_hekimi: {
        label: "Dental Software",
        body: "DentaPro / Vatansoft / Asilsoft database (MSSQL). Daily 22:00.",
      },
      dicom: {
        label: "DICOM Imaging",
        body: "Radiology / X-ray DICOM folder. Hourly backups (new scans preserved fast).",
      },
    },
  },
  detail: {
    kpiTotalRuns: "Total runs",
    kpiSuccessRate: "Success rate (30d)",
    kpiAvgDuration: "Avg. duration",
    kpiTotalSize: "Total backup space",
    heatmapTitle: "365-day Backup Activity",
    timelineTitle: "Recent Run History",
    settingsTitle: "Job Settings",
    storageTitle: "Storage Breakdown",
    deleteConfirm: "Delete this job? Existing snapshots are preserved.",
  },
};
