import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../../app/App";
import type { BackupState } from "../../bridge";
import { renderWithProviders, resetStores, signedInWithKey, useCore } from "../../test/render";

const IDLE: BackupState = {
  phase: "idle", source: null, cancelling: false, outcome: null, error: null, errorCode: null, errorDetail: null,
  progress: { percent: null, bytesDone: null, bytesTotal: null, filesDone: null, filesTotal: null, currentFile: null, secondsLeft: null },
};
const OUTCOME = { snapshotId: "k1", files: 12, sizeOriginal: 5 * 1024 * 1024, storedBytes: 1024, skipped: [], skippedCount: 0, registered: true };
const reply = (state: BackupState) => ({ state, navigate: null });

beforeEach(() => {
  resetStores();
  signedInWithKey("backup-new");
});
afterEach(cleanup);

async function showWith(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const core = useCore({ backup_enter: () => reply(IDLE), "plugin:dialog|open": () => "/home/ayse/Belgeler/Arşiv", ...handlers });
  renderWithProviders(<App />);
  await act(async () => {});
  return core;
}

describe("manual backup view", () => {
  it("starts only with a folder and sends the tags as the core takes them", async () => {
    const core = await showWith({ backup_start: () => reply({ ...IDLE, phase: "running", source: "/home/ayse/Belgeler/Arşiv" }) });
    expect((screen.getByTestId("backup-start") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("backup-pick"));
    await act(async () => {});
    fireEvent.change(screen.getByTestId("backup-year"), { target: { value: "2025" } });
    fireEvent.change(screen.getByTestId("backup-mukellef"), { target: { value: " mk_01HZX3J5K6M7N8P9Q0R1S2T3V4 " } });
    fireEvent.click(screen.getByTestId("backup-start"));
    await act(async () => {});
    expect(core.calls.find((c) => c.command === "backup_start")?.args).toEqual({
      source: "/home/ayse/Belgeler/Arşiv", musavir_id: "", mukellef_id: "mk_01HZX3J5K6M7N8P9Q0R1S2T3V4", document_year: 2025,
    });
    expect(screen.getByTestId("backup-progress-bar-label").textContent).toBe("Yedek alınıyor…");
  });

  it("tells a clean backup from one that left items out or is not recorded", async () => {
    const core = await showWith({ backup_register: () => reply({ ...IDLE, phase: "done", outcome: OUTCOME }) });
    const push = (state: BackupState) => act(() => core.emit("flow_state", { flow: "backup", state }));
    push({ ...IDLE, phase: "done", outcome: OUTCOME });
    expect(screen.getByTestId("backup-done").textContent).toBe("Yedek alındı ve kaydedildi: 12 dosya, 5.0 MB.");

    push({ ...IDLE, phase: "done", outcome: { ...OUTCOME, skipped: ["/k/kilitli.pdf: Permission denied"], skippedCount: 1 } });
    expect(screen.queryByTestId("backup-done")).toBeNull();
    expect(screen.getByTestId("backup-warning").textContent).toContain("1 öge okunamadığı için yedeğe girmedi");
    expect(screen.getByTestId("backup-skipped").textContent).toBe("/k/kilitli.pdf: Permission denied");

    push({ ...IDLE, phase: "done", outcome: { ...OUTCOME, registered: false }, error: { key: "desktop.backup.registerFailed" }, errorCode: "SERVICE_UNAVAILABLE" });
    expect(screen.getByTestId("backup-error").textContent).toContain("sunucuya kaydedilemedi");
    fireEvent.click(screen.getByTestId("backup-register"));
    expect(await screen.findByTestId("backup-done")).toBeTruthy();

    push({ ...IDLE, phase: "failed", error: { key: "desktop.backup.failed" }, errorCode: "KOPIA_EXEC_FAILED", errorDetail: "Kopia sidecar başarısız" });
    expect(screen.getByTestId("backup-error").textContent).toBe("Yedek alınamadı (KOPIA_EXEC_FAILED): Kopia sidecar başarısız");
  });
});
