import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../../app/App";
import { BridgeError } from "../../bridge";
import { useNavStore } from "../../state/nav_store";
import { useAuthStore } from "../../state/session_store";
import { reply, setupState } from "../../test/flow_states";
import { ACCOUNT, USER, renderWithProviders, resetStores, useCore } from "../../test/render";
import { classifyLoginFailure } from "./login_errors";

beforeEach(resetStores);
afterEach(cleanup);

const SESSION = { isAuthenticated: true, user: { ...USER, totp_enabled: true }, account: { ...ACCOUNT } };

function fill(email: string, password: string) {
  fireEvent.change(screen.getByTestId("login-email"), { target: { value: email } });
  fireEvent.change(screen.getByTestId("login-password"), { target: { value: password } });
}

async function submit() {
  await act(async () => {
    fireEvent.submit(screen.getByTestId("login-form"));
  });
}

describe("sign-in form", () => {
  it("asks for the two-factor code when the service requires it, then sends it", async () => {
    const core = useCore({
      auth_login: (args) => {
        if (!("totp_code" in args)) throw new BridgeError("AUTH_2FA_REQUIRED", "2FA gerekli", { status: 401 });
        return SESSION;
      },
      // An account that finished setup: the wizard hands over to the unlock view.
      setup_enter: () => reply(setupState()),
      setup_after_login: () => reply(setupState(), "dashboard"),
    });
    const logins = () => core.calls.filter((c) => c.command === "auth_login");
    renderWithProviders(<App />);
    expect(screen.queryByTestId("login-totp")).toBeNull();
    fill("ayse@ornek.com.tr", "gizli-parola");
    await submit();
    expect(logins()[0]!.args).toEqual({ email: "ayse@ornek.com.tr", password: "gizli-parola" });
    expect(screen.getByTestId("login-error").textContent).toBe("İki faktörlü doğrulama kodunu girin");
    const code = screen.getByTestId("login-totp") as HTMLInputElement;
    expect([code.maxLength, code.required, code.getAttribute("autocomplete"), code.inputMode]).toEqual([6, true, "one-time-code", "numeric"]);

    fireEvent.change(code, { target: { value: "123456" } });
    await submit();
    expect(logins()[1]!.args).toEqual({ email: "ayse@ornek.com.tr", password: "gizli-parola", totp_code: "123456" });
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
    expect(useNavStore.getState().route).toBe("dashboard");
    expect(screen.getByTestId("unlock-view")).toBeTruthy();
  });

  it("is pending while the sign-in runs and shows the service's message on failure", async () => {
    let fail!: (e: unknown) => void;
    useCore({ auth_login: () => new Promise((_, reject) => (fail = reject)) });
    renderWithProviders(<App />);
    fill("ayse@ornek.com.tr", "yanlis");
    await submit();
    const button = screen.getByTestId("login-submit") as HTMLButtonElement;
    expect([button.disabled, button.textContent]).toEqual([true, "Giriş yapılıyor…"]);
    await act(async () => fail(new BridgeError("AUTH_INVALID_CREDENTIALS", "E-posta veya parola hatalı", { status: 401 })));
    expect([button.disabled, button.textContent]).toEqual([false, "Giriş yap"]);
    expect(screen.getByTestId("login-error").textContent).toBe("E-posta veya parola hatalı");
    expect(screen.queryByTestId("login-totp")).toBeNull();
  });

  it("toggles the password's visibility with a button the Tab key skips", () => {
    useCore();
    renderWithProviders(<App />);
    const toggle = screen.getByTestId("login-password-toggle");
    const input = screen.getByTestId("login-password") as HTMLInputElement;
    expect([toggle.tabIndex, toggle.textContent, toggle.getAttribute("aria-label"), input.type]).toEqual([-1, "Göster", "Parolayı göster", "password"]);
    fireEvent.click(toggle);
    expect([toggle.textContent, toggle.getAttribute("aria-label"), input.type]).toEqual(["Gizle", "Parolayı gizle", "text"]);
  });

  it.each([
    ["a service refusal shows its message", new BridgeError("AUTH_INVALID_CREDENTIALS", "E-posta veya parola hatalı", { status: 401 }), { kind: "message", text: "E-posta veya parola hatalı" }],
    ["a reply that breaks its record shows the validator's text", new BridgeError("API_RESPONSE_INVALID", "is_admin: zorunlu alan", { status: 200 }), { kind: "message", text: "is_admin: zorunlu alan" }],
    ["an unreachable service is generic", new BridgeError("NETWORK_ERROR", "connection refused"), { kind: "generic" }],
    ["a body that breaks its rule is generic", new BridgeError("VALIDATION_ERROR", "email: geçersiz", { issues: [] }), { kind: "generic" }],
    ["a reply that is not JSON is generic", new BridgeError("RESPONSE_NOT_JSON", "Unexpected token <"), { kind: "generic" }],
    ["a service code without status shows its message", new BridgeError("RATE_LIMITED", "Çok fazla deneme"), { kind: "message", text: "Çok fazla deneme" }],
    ["an HTTP error without envelope shows HTTP text", new BridgeError("API_UNKNOWN_ERROR", "HTTP 502"), { kind: "message", text: "HTTP 502" }],
    ["an unreachable core is generic", new BridgeError("BRIDGE_UNAVAILABLE", "HTTP 403"), { kind: "generic" }],
    ["a thrown non-bridge error is generic", new TypeError("x"), { kind: "generic" }],
    ["2FA wins whatever its status", new BridgeError("AUTH_2FA_REQUIRED", "x", { status: 400 }), { kind: "twoFactor" }],
  ])("%s", (_name, error, expected) => {
    expect(classifyLoginFailure(error)).toEqual(expected);
  });
});

describe("language switcher", () => {
  it("switches every visible text at once and closes on choice, Escape or an outside press", async () => {
    useCore();
    const { localeStore } = renderWithProviders(<App />);
    const button = screen.getByTestId("locale-switcher");
    expect([button.textContent, button.getAttribute("aria-label"), button.getAttribute("aria-expanded")]).toEqual(["TR", "Dil", "false"]);

    fireEvent.click(button);
    expect(screen.getByTestId("locale-option-tr").getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();

    fireEvent.click(button);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("listbox")).toBeNull();

    fireEvent.click(button);
    await act(async () => {
      fireEvent.click(screen.getByTestId("locale-option-en"));
    });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(localeStore.getState().locale).toBe("en");
    expect(screen.getByTestId("login-title").textContent).toBe("Sign in to your account");
    expect(screen.getByTestId("login-submit").textContent).toBe("Sign in");
    expect(button.textContent).toBe("EN");
  });
});
