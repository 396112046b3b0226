// The Turkish catalogue, assembled from one file per feature: the canonical
// shape of every catalogue (the English one mirrors it key for key).
// "mükellef" is a taxpayer client of the office; never "müşteri".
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

export const tr = {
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
} as const;

export type LocaleTr = typeof tr;
