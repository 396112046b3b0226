import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../../app/App";
import { BridgeError, type RestoreRequestRow, type RestoreRequestState } from "../../bridge";
import { renderWithProviders, resetStores, signedInWithKey, useCore } from "../../test/render";

const IDLE: RestoreRequestState = {
  phase: "idle", requestId: null, snapshotId: null, targetDir: null, stage: null, percent: null, restored: 0, keptBoth: 0, error: null,
};
const ROW: RestoreRequestRow = {
  id: "rr_1", accountId: "acc_1", snapshotId: "k0123456789abcdef", requestedBy: "usr_1", deviceId: null, status: "pending",
  requestedAt: "2026-03-10T11:00:00Z", respondedAt: null, respondedBy: null, completedAt: null, expiresAt: "2026-03-17T11:00:00Z",
  notes: null, createdAt: "2026-03-10T11:00:00Z", updatedAt: "2026-03-10T11:00:00Z",
  snapshotShort: "k0123456…", deviceShort: "—", notesCut: "—",
};
const LIST = { items: [ROW], total: 1, figures: { pending: 1, last24h: 1, accepted: 0, completed: 0 } };
const reply = (state: RestoreRequestState) => ({ state, navigate: null });

beforeEach(() => {
  resetStores();
  signedInWithKey("restore-requests");
});
afterEach(cleanup);

function core(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return useCore({
    restore_request_enter: () => reply(IDLE),
    restore_requests_list: () => LIST,
    restore_requests_watch: () => null,
    restore_requests_pending: () => ({ count: 1, badge: "1" }),
    ...extra,
  });
}

describe("restore requests view", () => {
  it("keeps a rejection's confirm disabled below five characters, shows a refusal and stays open", async () => {
    const fake = core({
      restore_requests_respond: () => {
        throw new BridgeError("API_CONFLICT", "İstek artık beklemede değil.");
      },
    });
    renderWithProviders(<App />);
    fireEvent.click(await screen.findByTestId("rr-row"));
    fireEvent.click(screen.getByTestId("rr-reject"));
    const notes = screen.getByTestId("rr-answer-notes");
    fireEvent.change(notes, { target: { value: "  abcd  " } });
    expect((screen.getByTestId("rr-answer-confirm") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("rr-answer-required").textContent).toBe("Reddetme nedeni zorunludur (en az 5 karakter).");
    fireEvent.change(notes, { target: { value: "  abcde  " } });
    expect(screen.queryByTestId("rr-answer-required")).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByTestId("rr-answer-confirm"));
    });
    expect(fake.calls.find((c) => c.command === "restore_requests_respond")?.args).toEqual({ id: "rr_1", status: "rejected", notes: "  abcde  " });
    expect((await screen.findByTestId("rr-answer-error")).textContent).toBe("İşlem başarısız: İstek artık beklemede değil.");
    expect(screen.getByTestId("rr-answer")).toBeTruthy();
  });

  it("draws the banner of each state the core pushes", async () => {
    const fake = core();
    renderWithProviders(<App />);
    await screen.findByTestId("rr-row");
    const push = (state: RestoreRequestState) => act(() => fake.emit("flow_state", { flow: "restore_request", state: { ...state, revision: 1 } }));
    const text = () => screen.getByTestId("rr-banner-text").textContent;
    const fill = () => (document.querySelector(".rr-banner__fill") as HTMLElement | null)?.style.width;

    push({ ...IDLE, phase: "running", stage: "restoring", percent: null, snapshotId: "k1", targetDir: "/h/Geri" });
    expect(text()).toBe("Geri yükleme sürüyor…");
    expect(fill()).toBe("5%");
    push({ ...IDLE, phase: "running", stage: "restoring", percent: 42.5, snapshotId: "k1", targetDir: "/h/Geri" });
    expect(text()).toBe("Geri yükleme sürüyor: 42.5%");
    expect(fill()).toBe("42.5%");
    push({ ...IDLE, phase: "completed", snapshotId: "k1", targetDir: "/h/Geri", percent: 100 });
    expect(text()).toBe("Geri yükleme tamamlandı: k1 → /h/Geri");
    expect(fill()).toBeUndefined();
    push({ ...IDLE, phase: "failed", error: { key: "desktop.restoreRequests.restoreFlow.repoLocked" } });
    expect(text()).toBe("Geri yükleme başarısız: Repo kilitli: önce master parolayı çözmelisiniz (oturumu yenileyin).");
    push({ ...IDLE, phase: "failed", error: { text: "KOPIA_RESTORE_FAILED (exit 1): Kopia restore başarısız (exit 1)" } });
    expect(text()).toBe("Geri yükleme başarısız: KOPIA_RESTORE_FAILED (exit 1): Kopia restore başarısız (exit 1)");
    push(IDLE);
    expect(screen.queryByTestId("rr-banner")).toBeNull();
  });

  it("hands the folder dialog's cancel to the core once the request is starting", async () => {
    const fake = core({
      "plugin:dialog|open": () => null,
      restore_request_folder: () => reply({ ...IDLE, phase: "cancelled", requestId: "rr_1" }),
    });
    renderWithProviders(<App />);
    await screen.findByTestId("rr-row");
    await act(async () => fake.emit("flow_state", { flow: "restore_request", state: { ...IDLE, phase: "starting", requestId: "rr_1", snapshotId: "k1", revision: 2 } }));
    await act(async () => {});
    expect(fake.calls.filter((c) => c.command === "restore_request_folder").map((c) => c.args)).toEqual([{ request_id: "rr_1", target_dir: null }]);
    expect((await screen.findByTestId("rr-banner-text")).textContent).toBe(
      "Klasör seçilmedi; istek kabul olarak kaydedildi ancak Kopia geri yüklemesi başlatılmadı.",
    );
  });
});
