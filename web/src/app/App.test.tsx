import { act, cleanup, screen } from "@testing-library/react";
import { QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useNavStore } from "../state/nav_store";
import { useAuthStore, useVaultStore } from "../state/session_store";
import { ACCOUNT, USER, renderWithProviders, resetStores, useCore } from "../test/render";
import { App } from "./App";
import { followCore } from "./core_events";
import { NAV_ITEMS, ROUTES } from "./routes";

beforeEach(resetStores);
afterEach(cleanup);

describe("root view", () => {
  it.each([
    ["nobody signed in", false, false, "dashboard", "login-form"],
    ["signed in on the setup route", true, true, "setup", "login-form"],
    ["signed in, vault empty", true, false, "dashboard", "unlock-view"],
    ["signed in, vault open", true, true, "settings", "frame"],
  ] as const)("%s", (_name, signedIn, key, route, shown) => {
    useCore();
    if (signedIn) useAuthStore.getState().setSession({ isAuthenticated: true, user: { ...USER }, account: { ...ACCOUNT } });
    useVaultStore.setState({ hasMasterKey: key });
    useNavStore.setState({ route });
    renderWithProviders(<App />);
    expect(screen.getByTestId(shown)).toBeTruthy();
  });

  it("shows the unlock view at once when a sign-in happens off the setup route", () => {
    useCore();
    useNavStore.setState({ route: "jobs" });
    renderWithProviders(<App />);
    expect(screen.getByTestId("login-form")).toBeTruthy();
    act(() => useAuthStore.getState().setSession({ isAuthenticated: true, user: { ...USER }, account: null }));
    expect(screen.getByTestId("unlock-view")).toBeTruthy();
  });
});

describe("route table", () => {
  it("lists the navigation bar's entries in their order, without the job detail and the job wizard", () => {
    expect(NAV_ITEMS.map((item) => item.route)).toEqual(["dashboard", "jobs", "backup-new", "snapshots", "restore", "restore-requests", "settings"]);
    expect(NAV_ITEMS.map((item) => item.labelKey)).toEqual([
      "desktop.nav.dashboard",
      "desktop.jobs.title",
      "desktop.nav.backupNew",
      "desktop.nav.snapshots",
      "desktop.nav.restore",
      "desktop.nav.restoreRequests",
      "desktop.nav.settings",
    ]);
  });

  it.each(Object.keys(ROUTES) as (keyof typeof ROUTES)[])("draws %s with its title", (route) => {
    useCore();
    useAuthStore.getState().setSession({ isAuthenticated: true, user: { ...USER }, account: { ...ACCOUNT } });
    useVaultStore.setState({ hasMasterKey: true });
    useNavStore.setState({ route });
    renderWithProviders(<App />);
    expect(screen.getByTestId(`view-${route}`)).toBeTruthy();
    expect(screen.getByTestId("view-title").textContent).not.toMatch(/^desktop\./);
  });
});

describe("core events", () => {
  it("keep the stores in step and drop cached reads when another account (or none) is signed in", () => {
    const core = useCore();
    const client = new QueryClient();
    const off = followCore(client);
    client.setQueryData(["restore-requests", "pending-count"], 3);
    act(() => core.emit("session_changed", { isAuthenticated: true, user: { ...USER }, account: { ...ACCOUNT } }));
    expect(useAuthStore.getState().user?.email).toBe(USER.email);
    expect(client.getQueryData(["restore-requests", "pending-count"])).toBeUndefined();

    client.setQueryData(["restore-requests", "pending-count"], 4);
    act(() => core.emit("session_changed", { isAuthenticated: true, user: { ...USER }, account: { ...ACCOUNT } }));
    expect(client.getQueryData(["restore-requests", "pending-count"])).toBe(4);
    act(() => core.emit("vault_changed", { hasMasterKey: true, repoInitialized: true, configFile: null, activeSourcePath: null }));
    expect(useVaultStore.getState()).toEqual(expect.objectContaining({ hasMasterKey: true, repoInitialized: true }));

    act(() => core.emit("session_changed", { isAuthenticated: false, user: null, account: null }));
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(client.getQueryData(["restore-requests", "pending-count"])).toBeUndefined();
    off();
  });

  it("mark the job views stale when a run ends, and leave a form being edited alone", () => {
    const core = useCore();
    const client = new QueryClient();
    const off = followCore(client);
    const keys = [
      ["backup-jobs", "dashboard", "Europe/Istanbul"],
      ["backup-jobs", "list", { search: "" }],
      ["backup-jobs", "detail", "job_1"],
      ["backup-jobs", "runs", "job_1", 50],
      ["backup-jobs", "edit-form", "job_1"],
      ["backup-jobs-wizard", "catalogue"],
    ];
    for (const key of keys) client.setQueryData(key, { read: "before" });
    act(() => core.emit("run_finished", { jobId: "job_1", runId: "run_1", trigger: "schedule", status: "success", completed: true, drilled: true }));
    const stale = keys.map((key) => client.getQueryState(key)?.isInvalidated);
    expect(stale).toEqual([true, true, true, true, false, false]);
    off();
  });
});
