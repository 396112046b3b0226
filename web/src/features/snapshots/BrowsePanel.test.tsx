import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../../app/App";
import { BridgeError, type BrowseEntry, type BrowsePage, type RestoreState } from "../../bridge";
import { renderWithProviders, resetStores, signedInWithKey, useCore } from "../../test/render";

const SNAPSHOT = {
  id: "snap-1", account_id: "acc_01HZX3J5K6M7N8P9Q0R1S2T3V4", musavir_id: null, mukellef_id: null, source_path: "/home/ayse/Documents/Arşiv",
  source_host: null, document_year: 2025, document_type: null, kopia_repo_id: null, kopia_snapshot_id: "k0123456789abcdef",
  manifest_hash: "0".repeat(64), size_original: "2048", size_compressed: "1024", size_deduplicated: "2048", file_count: 2,
  storage_backend_id: null, provider_path: "/repo", status: "active", started_at: "2026-01-05T09:00:00Z",
  completed_at: "2026-01-05T09:00:02Z", retention_locked: false, retention_until: null, metadata: null, created_at: "2026-01-05T09:00:03Z",
};
const IDLE: RestoreState = {
  phase: "idle", snapshotId: null, targetDir: null, paths: [], cancelling: false, conflict: null, outcome: null,
  error: null, errorCode: null, errorDetail: null,
  progress: { percent: null, bytesDone: null, bytesTotal: null, filesDone: null, filesTotal: null, currentFile: null, secondsLeft: null },
};
const entry = (path: string, type: BrowseEntry["type"], size = 10): BrowseEntry => ({
  name: path.split("/").pop() ?? path, path, type, size, mtime: "2026-01-04T10:00:00.000000000Z", mode: "0644", target: null,
});
const page = (path: string, entries: BrowseEntry[], extra: Partial<BrowsePage> = {}): BrowsePage => ({
  snapshotId: "k0123456789abcdef", path, pattern: null, type: "dir", total: entries.length, folders: 0, offset: 0, truncated: false, entries, ...extra,
});

beforeEach(() => {
  resetStores();
  signedInWithKey("snapshots");
});
afterEach(cleanup);

async function openBrowser() {
  renderWithProviders(<App />);
  await act(async () => {});
  fireEvent.click(await screen.findByTestId("snapshots-browse"));
  await screen.findByTestId("browse-table");
}

describe("snapshot browser", () => {
  it("asks the core for folders, pages, orders and searches, and restores the selection kept across them", async () => {
    const core = useCore({
      snapshots_list: () => ({ data: [SNAPSHOT] }),
      browse_list: (args) =>
        args.path === ""
          ? page("", [entry("E-Fatura", "dir", 30), entry("rapor.pdf", "file")], { folders: 1 })
          : page("E-Fatura", Array.from({ length: 100 }, (_, i) => entry(`E-Fatura/${i === 0 ? "a" : i}.xml`, "file")), { total: 250 }),
      browse_find: () => page("", [entry("E-Fatura/2025/FTR42.xml", "file")], { pattern: "ftr42" }),
      browse_restore_enter: () => ({ state: IDLE, navigate: null }),
      browse_restore_start: () => ({ state: { ...IDLE, phase: "restoring" }, navigate: null }),
      "plugin:dialog|open": () => "/home/ayse/Geri",
    });
    await openBrowser();
    fireEvent.click(within(screen.getByTestId("browse-table")).getByTestId("browse-open"));
    await screen.findByText("1–100 / 250");
    fireEvent.click(screen.getByTestId("browse-page-next"));
    fireEvent.click(screen.getByTestId("browse-sort-size"));
    fireEvent.click(screen.getByTestId("browse-sort-size"));
    await act(async () => {});
    const lists = core.calls.filter((c) => c.command === "browse_list").map((c) => c.args);
    expect(lists).toContainEqual({ snapshot_id: "k0123456789abcdef", path: "E-Fatura", offset: 100, limit: 100, sort: "name", descending: false });
    expect(lists.at(-1)).toEqual({ snapshot_id: "k0123456789abcdef", path: "E-Fatura", offset: 0, limit: 100, sort: "size", descending: true });

    fireEvent.click(screen.getAllByTestId("browse-select")[0]);
    fireEvent.change(screen.getByTestId("browse-search"), { target: { value: "ftr42" } });
    fireEvent.click(screen.getByTestId("browse-search-submit"));
    expect((await screen.findByTestId("browse-results")).textContent).toContain("“ftr42” için 1 sonuç");
    expect(screen.getByTestId("browse-table").textContent).toContain("E-Fatura/2025");
    fireEvent.click(screen.getAllByTestId("browse-select")[0]);
    expect(screen.getByTestId("browse-selected").textContent).toBe("2 öge seçildi");

    fireEvent.click(screen.getByTestId("browse-restore-open"));
    fireEvent.click(await screen.findByTestId("browse-restore-pick"));
    await act(async () => {});
    fireEvent.click(screen.getByTestId("browse-restore-start"));
    await act(async () => {});
    expect(core.calls.find((c) => c.command === "browse_restore_start")?.args).toEqual({
      snapshot_id: "k0123456789abcdef", paths: ["E-Fatura/a.xml", "E-Fatura/2025/FTR42.xml"], target_dir: "/home/ayse/Geri",
    });
  }, 30_000);

  it("previews a file as text only and names a refusal by its code", async () => {
    const xml = '<Invoice><script>alert(1)</script><b>kalın</b></Invoice>';
    useCore({
      snapshots_list: () => ({ data: [SNAPSHOT] }),
      browse_list: () => page("", [entry("fatura.xml", "file"), entry("resim.png", "file")]),
      browse_preview: (args) => {
        if (args.path === "resim.png") throw new BridgeError("BROWSE_PREVIEW_NOT_TEXT", "binary");
        return { snapshotId: "k0123456789abcdef", path: "fatura.xml", name: "fatura.xml", size: 10, mtime: "", text: xml, encoding: "utf-8" };
      },
    });
    await openBrowser();
    fireEvent.click(screen.getAllByTestId("browse-preview")[0]);
    const text = await screen.findByTestId("browse-preview-text");
    expect(text.textContent).toBe(xml);
    expect(screen.getByTestId("browse-preview-dialog").querySelector("script, b")).toBeNull();
    fireEvent.click(screen.getByTestId("browse-preview-close"));
    fireEvent.click(screen.getAllByTestId("browse-preview")[1]);
    expect((await screen.findByTestId("browse-preview-error")).textContent).toBe("Bu dosya metin değil; önizlenemez.");
  });
});
