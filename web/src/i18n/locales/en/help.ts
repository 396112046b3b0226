// English texts of the help drawer and the onboarding tour: the Turkish file's keys, translated.
import type { help as helpTr, tour as tourTr } from "../tr/help";
import type { Texts } from "../../texts";

export const help: Texts<typeof helpTr> = {
  drawerTitle: "Help Center",
  drawerSubtitle: "Open anytime with {shortcut}",
  close: "Close",
  back: "Back",
  searchPlaceholder: "🔍 Search help (e.g. \"logo backup\", \"privacy\")…",
  categoryAll: "All",
  featuredTitle: "Useful On This Page",
  noResults: "No matching articles. Try different words or switch to \"All\" tab.",
  footerHint: "Esc to close · Cmd/Ctrl+F search",
  readMore: "Read more (new tab)",
};

export const tour: Texts<typeof tourTr> = {
  skip: "Skip",
  back: "Back",
  next: "Next",
  finish: "Finish",
  step1: {
    title: "Welcome to Zelvora",
    body: "Whether you run an accounting firm, law office, online store, clinic, or small business — your files and databases are end-to-end encrypted. Let us walk you through the essentials.",
  },
  step2: {
    title: "Backup Jobs",
    body: "Manage all your jobs here: WordPress, Logo / Mikro / Eta / Netsis, clinic software, Outlook PST, UYAP folders, or simple \"My Documents\".",
  },
  step3: {
    title: "Create a Job",
    body: "Pick your industry (WooCommerce, legal, dentist, etc.), point to your data, choose the frequency. One-click preset — we fill the rest.",
  },
  step4: {
    title: "First Backup Ready in 1 Hour",
    body: "The first backup starts as soon as you save the job. Depending on size, it completes in 5-60 min; subsequent incremental backups are much faster (1-3 min).",
  },
  step5: {
    title: "Industry Tips Always Nearby",
    body: "Press F1 or this \"?\" button for the in-app help center. Industry guides: WooCommerce, law firms, dentists, e-commerce panels, accountant workflows.",
  },
};
