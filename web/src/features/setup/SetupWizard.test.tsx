import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../../app/App";
import type { SetupReply } from "../../bridge";
import { useNavStore } from "../../state/nav_store";
import { useAuthStore } from "../../state/session_store";
import { reply, setupState } from "../../test/flow_states";
import { ACCOUNT, USER, renderWithProviders, resetStores, useCore } from "../../test/render";

beforeEach(resetStores);
afterEach(cleanup);

const SESSION = { isAuthenticated: true, user: { ...USER }, account: { ...ACCOUNT } };
const KEY = "ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23-4567-ABCD-EFGH-IJKL-MNOP-QRST";

/** A step the test answers when it chooses. */
function deferred() {
  let resolve!: (r: SetupReply) => void;
  const promise = new Promise<SetupReply>((r) => (resolve = r));
  return { promise, resolve };
}

const text = (id: string) => screen.getByTestId(id).textContent;
const button = (id: string) => screen.getByTestId(id) as HTMLButtonElement;
const type = (id: string, value: string) => fireEvent.change(screen.getByTestId(id), { target: { value } });

describe("setup wizard", () => {
  it("draws each step the core decides, with progress, pending texts and the navigation at the end", async () => {
    const master = deferred();
    const upload = deferred();
    const repo = deferred();
    const core = useCore({
      setup_enter: () => reply(setupState()),
      auth_login: () => SESSION,
      setup_after_login: () => reply(setupState({ stage: "masterKey", screen: "masterPassword" })),
      setup_submit_master: () => master.promise,
      setup_continue_recovery: () => upload.promise,
      setup_init_repo: () => repo.promise,
    });
    renderWithProviders(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await act(async () => {});
    type("login-email", USER.email);
    type("login-password", "gizli-parola");
    await act(async () => void fireEvent.submit(screen.getByTestId("login-form")));
    expect(text("setup-master-title")).toBe("Master parola oluştur");

    // One switch unmasks both fields; the first is marked invalid while short.
    const fields = ["setup-master-password", "setup-master-confirm"].map((id) => screen.getByTestId(id) as HTMLInputElement);
    expect(fields.map((f) => [f.type, f.autocomplete])).toEqual([["password", "new-password"], ["password", "new-password"]]);
    expect((screen.getByTestId("setup-master-toggle") as HTMLButtonElement).tabIndex).toBe(-1);
    fireEvent.click(screen.getByTestId("setup-master-toggle"));
    expect(fields.map((f) => f.type)).toEqual(["text", "text"]);
    type("setup-master-password", "kısa");
    expect(fields[0]!.getAttribute("aria-invalid")).toBe("true");
    type("setup-master-password", "onikikarakter");
    type("setup-master-confirm", "onikikarakter");
    expect(fields[0]!.getAttribute("aria-invalid")).toBe("false");

    await act(async () => void fireEvent.submit(screen.getByTestId("setup-master")));
    expect(core.calls.at(-1)).toEqual({ command: "setup_submit_master", args: { password: "onikikarakter", confirmation: "onikikarakter" } });
    expect(button("setup-master-submit").disabled).toBe(true);
    await act(async () => core.emit("flow_state", { flow: "setup", state: setupState({ stage: "masterKey", screen: "masterPassword", deriving: true, derivePercent: 41.6 }) }));
    expect(text("setup-derive-label")).toBe("Anahtar türetiliyor… 42%");
    // Another flow's events are not this view's.
    await act(async () => core.emit("flow_state", { flow: "unlock", state: { phase: "prompt" } }));
    expect(text("setup-derive-label")).toBe("Anahtar türetiliyor… 42%");

    await act(async () => master.resolve(reply(setupState({ stage: "masterKey", screen: "recoveryKey", recoveryKey: KEY }))));
    const box = screen.getByTestId("setup-recovery-key");
    expect(box.textContent).toBe(KEY);
    fireEvent.click(box);
    expect(window.getSelection()?.toString()).toBe(KEY);
    expect(button("setup-recovery-submit").disabled).toBe(true);
    fireEvent.click(screen.getByTestId("setup-recovery-ack"));
    expect(button("setup-recovery-submit").disabled).toBe(false);

    await act(async () => void fireEvent.submit(screen.getByTestId("setup-recovery")));
    expect(core.calls.at(-1)).toEqual({ command: "setup_continue_recovery", args: { acknowledged: true } });
    await act(async () => core.emit("flow_state", { flow: "setup", state: setupState({ stage: "masterKey", screen: "recoveryKey", recoveryKey: KEY, uploading: true }) }));
    expect([button("setup-recovery-submit").disabled, text("setup-recovery-submit")]).toEqual([true, "Kurtarma anahtarı yükleniyor…"]);

    await act(async () => upload.resolve(reply(setupState({ stage: "repoInit", screen: "repoInit" }))));
    expect(screen.queryByTestId("setup-recovery-key")).toBeNull();
    await act(async () => void fireEvent.submit(screen.getByTestId("setup-repo")));
    await act(async () => core.emit("flow_state", { flow: "setup", state: setupState({ stage: "repoInit", screen: "repoInit", repoPending: true }) }));
    expect([button("setup-repo-submit").disabled, text("setup-repo-submit")]).toEqual([true, "Depo hazırlanıyor…"]);
    expect(useNavStore.getState().route).toBe("setup");

    await act(async () => repo.resolve(reply(setupState({ stage: "done", screen: "done" }), "dashboard")));
    expect(useNavStore.getState().route).toBe("dashboard");
    expect(core.calls.filter((c) => c.command === "setup_enter")).toHaveLength(1);
  });

  it.each([
    ["a catalogue key on the sign-in form", setupState({ loginError: { key: "desktop.setup.uploadUnauthorized" } }), "login-error", "Oturum süresi doldu. Lütfen yeniden giriş yapın."],
    ["a catalogue key on the master form", setupState({ screen: "masterPassword", masterError: { key: "desktop.setup.masterTooShort" } }), "setup-master-error", "Master parola en az 12 karakter olmalı"],
    ["a service's own text on the recovery key screen", setupState({ screen: "recoveryKey", recoveryKey: KEY, uploadError: { text: "Hesap askıya alındı" } }), "setup-recovery-error", "Hesap askıya alındı"],
    ["a catalogue key on the repository step", setupState({ screen: "repoInit", repoError: { key: "desktop.setup.repoInitFailed" } }), "setup-repo-error", "Yedek deposu oluşturulamadı. Disk alanı veya izin sorunu olabilir; lütfen tekrar deneyin."],
  ])("shows %s", async (_name, state, id, expected) => {
    useCore({ setup_enter: () => reply(state) });
    useAuthStore.getState().setSession(SESSION);
    renderWithProviders(<App />);
    await act(async () => {});
    expect(text(id)).toBe(expected);
  });

  it("brings the repository from the offsite copy, showing the core's refusal by its code and field", async () => {
    const restore = deferred();
    const core = useCore({
      setup_enter: () => reply(setupState({ stage: "repoInit", screen: "repoInit" })),
      setup_restore_offsite: () => restore.promise,
    });
    useAuthStore.getState().setSession(SESSION);
    renderWithProviders(<App />);
    await act(async () => {});
    fireEvent.click(screen.getByTestId("setup-repo-offsite"));
    type("setup-offsite-endpoint", "s3.ornek.com.tr");
    type("setup-offsite-bucket", "Muhasebe");
    type("setup-offsite-accessKeyId", "AKIA1");
    type("setup-offsite-secretAccessKey", "gizli-anahtar");
    fireEvent.click(screen.getByTestId("setup-offsite-tls"));
    await act(async () => void fireEvent.submit(screen.getByTestId("setup-offsite")));
    expect(core.calls.at(-1)).toEqual({
      command: "setup_restore_offsite",
      args: { endpoint: "s3.ornek.com.tr", bucket: "Muhasebe", region: "", prefix: "", accessKeyId: "AKIA1", disableTls: true, secretAccessKey: "gizli-anahtar" },
    });
    await act(async () =>
      restore.resolve(reply(setupState({ stage: "repoInit", screen: "repoInit", offsiteError: { code: "OFFSITE_BUCKET_INVALID", field: "bucket" } }))),
    );
    expect(text("setup-offsite-error")).toBe("Kova adı 3–63 küçük harf, rakam, nokta veya tireden oluşmalı.");
    expect(screen.getByTestId("setup-offsite-bucket").getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByTestId("setup-offsite-endpoint").getAttribute("aria-invalid")).toBeNull();
  });

  it("stands in the sign-in form for any later step while nobody is signed in", async () => {
    useCore({ setup_enter: () => reply(setupState({ stage: "masterKey", screen: "masterPassword" })) });
    useAuthStore.getState().setSession(SESSION);
    renderWithProviders(<App />);
    await act(async () => {});
    expect(screen.getByTestId("setup-master")).toBeTruthy();
    await act(async () => useAuthStore.getState().clear());
    expect(screen.getByTestId("login-form")).toBeTruthy();
    expect(screen.queryByTestId("setup-master")).toBeNull();
  });
});
