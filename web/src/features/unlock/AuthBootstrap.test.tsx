import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../../app/App";
import type { UnlockReply, UnlockState } from "../../bridge";
import { useNavStore } from "../../state/nav_store";
import { useAuthStore } from "../../state/session_store";
import { reply, unlockState } from "../../test/flow_states";
import { ACCOUNT, USER, renderWithProviders, resetStores, useCore } from "../../test/render";

beforeEach(() => {
  resetStores();
  useAuthStore.getState().setSession({ isAuthenticated: true, user: { ...USER }, account: { ...ACCOUNT } });
  useNavStore.setState({ route: "dashboard", selectedJobId: null });
});
afterEach(cleanup);

const shown = (id: string) => screen.queryByTestId(id)?.textContent ?? null;
const disabled = (id: string) => (screen.getByTestId(id) as HTMLInputElement).disabled;

async function showWith(state: UnlockState) {
  const core = useCore({ unlock_enter: () => reply(state), unlock_leave: () => reply(unlockState({ phase: "loading" })) });
  const view = renderWithProviders(<App />);
  await act(async () => {});
  return { core, view };
}

describe("unlock view", () => {
  it("draws each phase as the core reports it", async () => {
    await showWith(unlockState({ phase: "loading" }));
    expect(shown("unlock-loading")).toBe("Oturum hazırlanıyor…");
    expect(screen.queryByTestId("unlock-password")).toBeNull();
    cleanup();

    await showWith(unlockState({ phase: "serverError" }));
    expect([shown("unlock-title"), shown("unlock-error"), shown("unlock-sign-out")]).toEqual([
      "Master parolanızı girin",
      "Sunucu yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin.",
      "Çıkış yap",
    ]);
    expect(screen.queryByTestId("unlock-password")).toBeNull();
    cleanup();

    const status = { locked: true, recentFailureCount: 5, windowMinutes: 15, retryAfterSeconds: 30 };
    await showWith(unlockState({ phase: "lockout", locked: true, formDisabled: true, serverStatus: status, serverCountdown: 30, error: { key: "desktop.bootstrap.errorServerLocked" } }));
    expect([disabled("unlock-password"), disabled("unlock-submit")]).toEqual([true, true]);
    expect(shown("unlock-countdown")).toBe("Tekrar deneme için kalan süre: 30 sn");
    expect(shown("unlock-warning")).toBeNull();
    cleanup();

    await showWith(unlockState({ serverStatus: { locked: false, recentFailureCount: 1, windowMinutes: 15, retryAfterSeconds: null }, showServerWarning: true }));
    expect(shown("unlock-warning")).toBe("Son 15 dakikada 1 başarısız deneme. Bir sonraki başarısızlık sunucu tarafında geçici kilide neden olabilir.");
    expect([disabled("unlock-password"), disabled("unlock-submit"), shown("unlock-countdown")]).toEqual([false, false, null]);
    const field = screen.getByTestId("unlock-password") as HTMLInputElement;
    expect([field.type, field.autocomplete, field.required]).toEqual(["password", "current-password", true]);
  });

  it("sends the password, follows pushed state, empties the field after a failure and goes where the core says", async () => {
    let answer!: (r: UnlockReply) => void;
    const core = useCore({
      unlock_enter: () => reply(unlockState()),
      unlock_submit: () => new Promise((r) => (answer = r)),
      unlock_leave: () => reply(unlockState({ phase: "loading" })),
    });
    renderWithProviders(<App />);
    await act(async () => {});
    fireEvent.change(screen.getByTestId("unlock-password"), { target: { value: "yanlis-parola" } });
    await act(async () => void fireEvent.submit(screen.getByTestId("unlock-form")));
    expect(core.calls.at(-1)).toEqual({ command: "unlock_submit", args: { password: "yanlis-parola" } });
    await act(async () => core.emit("flow_state", { flow: "unlock", state: unlockState({ phase: "deriving", formDisabled: true, derivePercent: 99.5 }) }));
    expect([shown("unlock-submit"), shown("unlock-derive-label"), disabled("unlock-password")]).toEqual(["Doğrulanıyor…", "Anahtar türetiliyor… 100%", true]);

    await act(async () => answer(reply(unlockState({ phase: "lockout", locked: true, formDisabled: true, localFailures: 3, error: { key: "desktop.bootstrap.errorLockout" } }))));
    expect(shown("unlock-error")).toBe("3 başarısız denemenin ardından kısa süre kilitlendiniz. Lütfen biraz bekleyip tekrar deneyin.");
    expect((screen.getByTestId("unlock-password") as HTMLInputElement).value).toBe("");
    expect(disabled("unlock-submit")).toBe(true);
    // The lockout ends in the core; the pushed state opens the form again.
    await act(async () => core.emit("flow_state", { flow: "unlock", state: unlockState({ localFailures: 3 }) }));
    expect([disabled("unlock-password"), shown("unlock-error")]).toEqual([false, ""]);

    fireEvent.change(screen.getByTestId("unlock-password"), { target: { value: "dogru-parola-1" } });
    await act(async () => void fireEvent.submit(screen.getByTestId("unlock-form")));
    await act(async () => answer(reply(unlockState({ phase: "deriving" }), "setup")));
    expect(useNavStore.getState().route).toBe("setup");
    // Leaving the screen tells the core, which forgets the view's state.
    expect(core.calls.map((c) => c.command)).toEqual(["unlock_enter", "unlock_submit", "unlock_submit", "unlock_leave", "setup_enter"]);
  });

  it("enters afresh on every appearance and reports unlocked as the dashboard", async () => {
    const core = useCore({
      unlock_enter: () => reply(unlockState()),
      unlock_submit: () => reply(unlockState({ phase: "deriving" }), "dashboard"),
      unlock_leave: () => reply(unlockState({ phase: "loading" })),
    });
    const view = renderWithProviders(<App />);
    await act(async () => {});
    view.unmount();
    renderWithProviders(<App />);
    await act(async () => {});
    useNavStore.setState({ route: "settings", selectedJobId: null });
    fireEvent.change(screen.getByTestId("unlock-password"), { target: { value: "dogru-parola-1" } });
    await act(async () => void fireEvent.submit(screen.getByTestId("unlock-form")));
    expect(useNavStore.getState().route).toBe("dashboard");
    expect(core.calls.map((c) => c.command)).toEqual(["unlock_enter", "unlock_leave", "unlock_enter", "unlock_submit"]);
  });
});
