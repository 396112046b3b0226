// English texts of the snapshot list: the Turkish file's keys, translated.
import type { snapshots as snapshotsTr } from "../tr/snapshots";
import type { Texts } from "../../texts";

export const snapshots: Texts<typeof snapshotsTr> = {
  title: "Backups",
  yearLabel: "Year",
  yearAll: "All",
  loading: "Loading…",
  fetchError: "Could not load list",
  emptyTitle: "No backups",
  emptyHint: "Clear the filter or create a new backup.",
  headers: {
    id: "ID",
    source: "Source",
    year: "Year",
    size: "Size",
    status: "Status",
    completedAt: "Completed",
  },
};
