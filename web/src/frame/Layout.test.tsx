import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../app/App";
import { navigate, useNavStore } from "../state/nav_store";
import { useAuthStore, useVaultStore } from "../state/session_store";
import { renderWithProviders, resetStores, signedInWithKey, useCore } from "../test/render";
import { badgeText, NavBadge } from "./NavBadge";

beforeEach(resetStores);
afterEach(cleanup);

describe("frame", () => {
  it("highlights the current route's button and none while a job's detail is shown", () => {
    useCore();
    signedInWithKey("snapshots");
    renderWithProviders(<App />);
    const active = () => document.querySelectorAll(".frame__nav-button.is-active");
    expect([...active()].map((b) => b.getAttribute("data-testid"))).toEqual(["nav-snapshots"]);
    act(() => navigate("job-detail", { jobId: "job_1" }));
    expect(active().length).toBe(0);
    fireEvent.click(screen.getByTestId("nav-jobs"));
    expect(useNavStore.getState()).toEqual(expect.objectContaining({ route: "jobs", selectedJobId: null }));
  });

  it("shows the account label with the account type, or a dash without an account", () => {
    useCore();
    signedInWithKey();
    renderWithProviders(<App />);
    expect(screen.getByTestId("account-label").textContent).toBe("ayse@ornek.com.tr · accountant");
    act(() => useAuthStore.setState({ account: null }));
    expect(screen.getByTestId("account-label").textContent).toBe("ayse@ornek.com.tr · —");
  });

  it('types "?" into a text field but toggles help elsewhere; F1 toggles even in a text field', () => {
    useCore();
    signedInWithKey();
    renderWithProviders(
      <>
        <App />
        <input data-testid="text" />
        <textarea data-testid="area" />
        <div data-testid="editable" contentEditable suppressContentEditableWarning />
        <input type="checkbox" data-testid="box" />
      </>,
    );
    const drawer = () => screen.queryByTestId("help-drawer");
    const press = (target: Element, key: string) => fireEvent.keyDown(target, { key, bubbles: true, cancelable: true });

    for (const id of ["text", "area", "editable"]) {
      expect(press(screen.getByTestId(id), "?"), id).toBe(true); // default kept: the character is typed
      expect(drawer()).toBeNull();
    }
    expect(press(screen.getByTestId("box"), "?")).toBe(false);
    expect(drawer()).not.toBeNull();
    expect(press(document.body, "?")).toBe(false);
    expect(drawer()).toBeNull();
    expect(press(screen.getByTestId("text"), "F1")).toBe(false); // default suppressed
    expect(drawer()).not.toBeNull();
    fireEvent.click(screen.getByTestId("help-toggle"));
    expect(drawer()).toBeNull();
  });

  it("signs out through the core only: vault locked, session cleared, back at the sign-in form", async () => {
    const core = useCore({ auth_logout: () => null });
    signedInWithKey("settings");
    renderWithProviders(<App />);
    const before = core.calls.length;
    await act(async () => {
      fireEvent.click(screen.getByTestId("sign-out"));
    });
    // Nothing but the core's sign-out, then the wizard entered afresh.
    expect(core.calls.slice(before).map((c) => c.command)).toEqual(["auth_logout", "setup_enter"]);
    expect(useVaultStore.getState().hasMasterKey).toBe(false);
    expect(useAuthStore.getState()).toEqual(expect.objectContaining({ isAuthenticated: false, user: null, account: null }));
    expect(useNavStore.getState().route).toBe("setup");
    expect(screen.getByTestId("login-form")).toBeTruthy();
  });

  it("forgets the session on sign-out even when the core cannot be reached", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    useCore({});
    signedInWithKey("settings");
    renderWithProviders(<App />);
    await act(async () => {
      fireEvent.click(screen.getByTestId("sign-out"));
    });
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(screen.getByTestId("login-form")).toBeTruthy();
    expect(logged).toHaveBeenCalled();
    logged.mockRestore();
  });
});

describe("navigation badge", () => {
  it.each([
    [0, null],
    [-1, null],
    [1, "1"],
    [99, "99"],
    [100, "99+"],
  ])("count %s reads %s", (count, text) => {
    expect(badgeText(count)).toBe(text);
  });

  it("is a polite live status named after its text, and hidden at 0", () => {
    const drawn = (count: number) => <NavBadge count={count} ariaLabelKey="desktop.restoreRequests.nav.badgeAriaLabel" testId="restore-requests-badge" />;
    const { rerender } = renderWithProviders(drawn(100));
    const badge = screen.getByTestId("restore-requests-badge");
    expect(badge.getAttribute("role")).toBe("status");
    expect(badge.getAttribute("aria-live")).toBe("polite");
    expect(badge.getAttribute("aria-label")).toBe("Bekleyen geri yükle isteği: 99+");
    rerender(drawn(0));
    expect(screen.queryByTestId("restore-requests-badge")).toBeNull();
  });

  it("follows the core's pending count: its first answer, then each pushed count", async () => {
    const core = useCore({ restore_requests_pending: () => ({ count: 7, badge: "7" }) });
    signedInWithKey();
    renderWithProviders(<App />);
    expect((await screen.findByTestId("restore-requests-badge")).textContent).toBe("7");
    await act(async () => core.emit("restore_requests_pending", { count: 100, badge: "99+" }));
    await waitFor(() => expect(screen.getByTestId("restore-requests-badge").textContent).toBe("99+"));
    await act(async () => core.emit("restore_requests_pending", { count: 0, badge: "" }));
    await waitFor(() => expect(screen.queryByTestId("restore-requests-badge")).toBeNull());
  });
});

