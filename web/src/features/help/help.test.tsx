import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../../app/App";
import { renderWithProviders, resetStores, signedInWithKey, useCore } from "../../test/render";
import { HELP_ARTICLES } from "./articles";
import { useHelpStore } from "./help_store";
import { articlesForRoute, listedArticles, searchArticles } from "./search";

const ids = (articles: { id: string }[]) => articles.map((a) => a.id);

describe("help search", () => {
  it("needs every word of the query, in any case and with spaces around it", () => {
    const both = ids(searchArticles("logo yedek", "tr"));
    expect(both.length).toBeGreaterThan(0);
    for (const id of both) {
      const text = HELP_ARTICLES.find((a) => a.id === id)!.i18n.tr;
      const all = [text.title, text.summary, ...text.body].join(" ").toLowerCase();
      expect(all, id).toContain("logo");
      expect(all, id).toContain("yedek");
    }
    // Articles with one of the words only are left out.
    const logo = ids(searchArticles("logo", "tr"));
    const yedek = ids(searchArticles("yedek", "tr"));
    expect(both).toEqual(logo.filter((id) => yedek.includes(id)));
    expect(yedek.length).toBeGreaterThan(both.length);
    expect(ids(searchArticles("  LOGO ", "tr"))).toEqual(ids(searchArticles("logo", "tr")));
    // The active language's texts only.
    expect(ids(searchArticles("backup", "tr"))).toEqual([]);
    expect(ids(searchArticles("", "en"))).toEqual(ids([...HELP_ARTICLES].sort((a, b) => a.order - b.order)));
  });

  it("lists a category's articles and features a view's own", () => {
    expect(ids(listedArticles("", "sorun", "tr"))).toEqual(["parola-unutuldu", "kopia-hatasi"]);
    expect(ids(articlesForRoute("dashboard"))).toEqual(["ilk-yedek", "byos-baglama", "snapshot-geri-yukle"]);
    expect(HELP_ARTICLES).toHaveLength(12);
  });
});

describe("help drawer", () => {
  beforeEach(() => {
    resetStores();
    useHelpStore.setState({ query: "", category: "all" });
  });
  afterEach(cleanup);

  it("features the view's articles only without a query or category, and keeps the query after closing", () => {
    useCore({ dashboard_figures: () => new Promise(() => {}) });
    signedInWithKey("dashboard");
    renderWithProviders(<App />);
    const f1 = () => fireEvent.keyDown(window, { key: "F1" });
    act(f1);
    expect(document.activeElement).toBe(screen.getByTestId("help-search"));
    expect(screen.getAllByTestId("help-featured-row").map((r) => r.getAttribute("data-article-id"))).toEqual([
      "ilk-yedek",
      "byos-baglama",
      "snapshot-geri-yukle",
    ]);
    fireEvent.click(screen.getByTestId("help-chip-sorun"));
    expect(screen.queryByTestId("help-featured")).toBeNull();
    fireEvent.click(screen.getByTestId("help-chip-all"));

    fireEvent.change(screen.getByTestId("help-search"), { target: { value: "parola" } });
    expect(screen.queryByTestId("help-featured")).toBeNull();
    fireEvent.click(screen.getAllByTestId("help-row")[0]!);
    expect(screen.getByTestId("help-article")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("help-drawer")).toBeNull();

    act(f1);
    expect(screen.queryByTestId("help-article")).toBeNull();
    expect((screen.getByTestId("help-search") as HTMLInputElement).value).toBe("parola");
    // Ctrl+F leaves an article for the search field, instead of the web view's find.
    fireEvent.click(screen.getAllByTestId("help-row")[0]!);
    expect(fireEvent.keyDown(window, { key: "f", ctrlKey: true, cancelable: true })).toBe(false);
    expect(document.activeElement).toBe(screen.getByTestId("help-search"));
    fireEvent.click(screen.getByTestId("help-backdrop"));
    expect(screen.queryByTestId("help-drawer")).toBeNull();
  });
});
