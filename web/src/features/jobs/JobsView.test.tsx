// The jobs list and the wizard over a fake core: what the page decides by
// itself (saved views, the forward rule, where an error's text comes from).
// The figures and the wizard's rules are the core's and are tested there;
// the browser flow drives both against the real core.
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../../app/App";
import { BridgeError, type JobList } from "../../bridge";
import { renderWithProviders, resetStores, signedInWithKey, useCore } from "../../test/render";
import { SAVED_VIEWS_KEY } from "./SavedViewChoice";

beforeEach(() => {
  resetStores();
  localStorage.clear();
});
afterEach(cleanup);

const EMPTY_LIST: JobList = {
  rows: [],
  total: 0,
  summary: { active: 0, success: { text: "—", percent: null }, nextRun: null, totalSize: "0 B" },
};

const choose = (id: string, value: string) => fireEvent.change(screen.getByTestId(id), { target: { value } });

describe("jobs list", () => {
  it("matches a chosen name against the suggested views before the user's own", async () => {
    localStorage.setItem(
      SAVED_VIEWS_KEY,
      JSON.stringify({ v: 1, views: [{ name: "Tümü", state: { search: "", type: "logo", status: "", tag: "x" }, createdAt: 2 }, { name: "Gece", state: { search: "", type: "eta", status: "paused", tag: "" }, createdAt: 1 }] }),
    );
    const core = useCore({ jobs_list: () => EMPTY_LIST });
    signedInWithKey("jobs");
    renderWithProviders(<App />);
    await act(async () => {});

    choose("jobs-saved-view", "Gece");
    await act(async () => {});
    expect((screen.getByTestId("jobs-type-filter") as HTMLSelectElement).value).toBe("eta");
    expect((screen.getByTestId("jobs-status-filter") as HTMLSelectElement).value).toBe("paused");

    // "Tümü" is the suggested view: it clears the tag only, and the user's view of that name is never loaded.
    choose("jobs-saved-view", "Tümü");
    await act(async () => {});
    expect((screen.getByTestId("jobs-type-filter") as HTMLSelectElement).value).toBe("eta");
    expect(core.calls.filter((c) => c.command === "jobs_list").at(-1)?.args).toEqual({ type: "eta", status: "paused" });

    const prompt = vi.spyOn(window, "prompt").mockReturnValue("   ");
    choose("jobs-saved-view", "\u0000new");
    expect(JSON.parse(localStorage.getItem(SAVED_VIEWS_KEY)!).views).toHaveLength(2);
    prompt.mockRestore();
  });
});

describe("new job wizard", () => {
  it("goes forward only with a type and shows the core's refusal in its own words", async () => {
    const form = { name: "", description: "", type: null, sources: [], cron: "0 0 22 * * *", timezone: "Europe/Istanbul", windowFrom: "", windowTo: "", bandwidthOffice: 0, bandwidthAfter: 0, missedPolicy: "run_on_startup", retentionKeepLatest: 14, retentionKeepDaily: 30, excludePatterns: "" };
    const refusals = [
      new BridgeError("JOB_NAME_MISSING", "Görev adı zorunlu", null, "local"),
      new BridgeError("VALIDATION_ERROR", "schedule.window.from: must match ^\\d{2}:\\d{2}$", null, "local"),
      new BridgeError("BACKUP_JOB_LIMIT", "Görev sınırına ulaşıldı.", null, "service"),
    ];
    useCore({
      jobs_list: () => EMPTY_LIST,
      jobs_wizard_catalogue: () => ({
        types: [{ type: "folder", icon: "📁", label: "Klasör", popular: true, soon: false, description: "", defaultName: "Klasör Yedek", recommendedCron: "0 0 19 * * *" }],
        hints: [],
        products: {},
        quickChoices: [],
        databaseEngines: [],
        imapHost: "imap.gmail.com",
        initialForm: form,
      }),
      jobs_wizard_choose: () => ({ type: "folder", name: "Klasör Yedek", cron: "0 0 19 * * *" }),
      jobs_wizard_source: ({ fields }) => ({ kind: "folder", path: (fields as { path: string }).path }),
      jobs_create: () => {
        throw refusals.shift();
      },
    });
    signedInWithKey("jobs-new");
    renderWithProviders(<App />);
    await screen.findByTestId("jobs-wizard-next");

    fireEvent.click(screen.getByTestId("jobs-wizard-next"));
    expect(screen.queryByTestId("jobs-wizard-name")).toBeNull();
    await act(async () => void fireEvent.click(screen.getByTestId("jobs-wizard-type-folder")));
    fireEvent.click(screen.getByTestId("jobs-wizard-next"));
    fireEvent.change(screen.getByTestId("jobs-wizard-path"), { target: { value: "C:\\Belgeler" } });
    await act(async () => void fireEvent.click(screen.getByTestId("jobs-wizard-add")));
    fireEvent.click(screen.getByTestId("jobs-wizard-next"));
    fireEvent.click(screen.getByTestId("jobs-wizard-next"));

    const messages: string[] = [];
    for (let i = 0; i < 3; i++) {
      await act(async () => void fireEvent.click(screen.getByTestId("jobs-wizard-next")));
      messages.push(screen.getByTestId("jobs-wizard-error").textContent ?? "");
    }
    expect(messages).toEqual(["Görev adı zorunlu", "schedule.window.from: must match ^\\d{2}:\\d{2}$", "Görev sınırına ulaşıldı."]);
    expect(screen.getByTestId("jobs-wizard-summary")).toBeTruthy();
  });
});
