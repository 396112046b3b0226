// The English catalogue, assembled like the Turkish one from one file per feature.
import type { DesktopMessages } from "../../locales";
import { backup } from "./backup";
import { browse } from "./browse";
import { dashboard } from "./dashboard";
import { drill } from "./drill";
import { nav } from "./frame";
import { help, tour } from "./help";
import { jobs } from "./jobs";
import { kit } from "./kit";
import { locale } from "./locale";
import { restore } from "./restore";
import { restoreRequests } from "./restore-requests";
import { settings } from "./settings";
import { setup } from "./setup";
import { snapshots } from "./snapshots";
import { bootstrap } from "./unlock";
import { updater } from "./updates";
import { notifications } from "./notifications";

export const en: DesktopMessages = {
  desktop: {
    nav,
    kit,
    locale,
    setup,
    bootstrap,
    help,
    tour,
    updater,
    jobs: { ...jobs, dashboard, drill },
    backup,
    snapshots,
    browse,
    restore,
    restoreRequests,
    settings,
    notifications,
  },
};
