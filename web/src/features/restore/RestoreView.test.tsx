import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../../app/App";
import { BridgeError, type RestoreState } from "../../bridge";
import { renderWithProviders, resetStores, signedInWithKey, useCore } from "../../test/render";

const IDLE: RestoreState = {
  phase: "idle", snapshotId: null, targetDir: null, cancelling: false, conflict: null, outcome: null,
  error: null, errorCode: null, errorDetail: null,
  progress: { percent: null, bytesDone: null, bytesTotal: null, filesDone: null, filesTotal: null, currentFile: null, secondsLeft: null },
};
const SNAPSHOT = {
  id: "snap-1", account_id: "acc_01HZX3J5K6M7N8P9Q0R1S2T3V4", musavir_id: null, mukellef_id: null, source_path: "/home/ayse/Documents/Arşiv",
  source_host: null, document_year: 2025, document_type: null, kopia_repo_id: null, kopia_snapshot_id: "k0123456789abcdef",
  manifest_hash: "0".repeat(64), size_original: "2048", size_compressed: "1024", size_deduplicated: "2048", file_count: 2,
  storage_backend_id: null, provider_path: "/repo", status: "active", started_at: "2026-01-05T09:00:00Z",
  completed_at: "2026-01-05T09:00:02Z", retention_locked: false, retention_until: null, metadata: null, created_at: "2026-01-05T09:00:03Z",
};
const reply = (state: RestoreState) => ({ state, navigate: null });

beforeEach(() => {
  resetStores();
  signedInWithKey("restore");
});
afterEach(cleanup);

describe("restore view", () => {
  it("chooses a folder with the page-drawn chooser where no native dialog exists, then asks before replacing", async () => {
    const core = useCore({
      restore_enter: () => reply(IDLE),
      restore_leave: () => reply(IDLE),
      snapshots_list: () => ({ data: [SNAPSHOT] }),
      "plugin:dialog|open": () => {
        throw new BridgeError("UNAVAILABLE", "dialogs need the desktop window");
      },
      folders_list: (args) =>
        args.path === undefined
          ? { path: null, parent: null, folders: [{ name: "Documents", path: "/home/ayse/Documents" }] }
          : { path: "/home/ayse/Documents", parent: null, folders: [] },
      restore_start: () =>
        reply({ ...IDLE, phase: "conflict", snapshotId: "k0123456789abcdef", targetDir: "/home/ayse/Documents",
                conflict: { count: 7, examples: ["Arşiv/a.xml", "b.pdf"] } }),
      restore_resolve: () =>
        reply({ ...IDLE, phase: "done", outcome: { files: 2, verified: 2, restored: 2, overwritten: 0, keptBoth: 2, skipped: 0, problems: [] } }),
    });
    renderWithProviders(<App />);
    await act(async () => {});
    fireEvent.change(await screen.findByTestId("restore-snapshot"), { target: { value: "k0123456789abcdef" } });

    fireEvent.click(screen.getByTestId("restore-pick"));
    fireEvent.click(await screen.findByText("Documents"));
    await screen.findByText("Bu klasörde alt klasör yok.");
    fireEvent.click(screen.getByTestId("folders-choose"));
    await act(async () => {});
    expect((screen.getByTestId("restore-target") as HTMLInputElement).value).toBe("/home/ayse/Documents");

    fireEvent.click(screen.getByTestId("restore-start"));
    const question = await screen.findByTestId("restore-conflict");
    expect(question.textContent).toContain("Hedef klasörde aynı adla 7 öge zaten var");
    expect(question.textContent).toContain("b.pdf");
    fireEvent.click(screen.getByTestId("restore-conflict-keep"));
    expect((await screen.findByTestId("restore-done")).textContent).toContain(
      "2 dosya geri yüklendi; 2 dosya yedekle karşılaştırılarak doğrulandı",
    );
    expect(core.calls.find((c) => c.command === "restore_start")?.args).toEqual({
      snapshot_id: "k0123456789abcdef", target_dir: "/home/ayse/Documents",
    });
    expect(core.calls.find((c) => c.command === "restore_resolve")?.args).toEqual({ choice: "keepBoth" });
  });

  it("shows the running figures the core pushes", async () => {
    const core = useCore({ restore_enter: () => reply(IDLE), snapshots_list: () => ({ data: [SNAPSHOT] }) });
    renderWithProviders(<App />);
    await act(async () => {});
    act(() =>
      core.emit("flow_state", {
        flow: "restore",
        state: { ...IDLE, phase: "restoring", progress: { percent: 42.4, bytesDone: 1048576, bytesTotal: 2097152, filesDone: 3,
                 filesTotal: 8, currentFile: "Ocak/fatura.pdf", secondsLeft: 75 } },
      }),
    );
    expect(screen.getByTestId("restore-progress-bar-label").textContent).toBe("Geri yükleme sürüyor: %42");
    expect(screen.getByTestId("restore-progress-bytes").textContent).toBe("1.0 MB / 2.0 MB");
    expect(screen.getByTestId("restore-progress-files").textContent).toBe("3 / 8 dosya");
    expect(screen.getByTestId("restore-progress-left").textContent).toBe("Kalan süre: 1:15");
    expect(screen.getByTestId("restore-progress-current").textContent).toBe("Son işlenen: Ocak/fatura.pdf");
    expect((screen.getByTestId("restore-start") as HTMLButtonElement).disabled).toBe(true);
  });
});
