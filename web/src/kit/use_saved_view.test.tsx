import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useSavedView, type SavedViewStorage } from "./use_saved_view";

const KEY = "desktop:jobs:views";

function storage(initial?: string, { failWrites = false } = {}): SavedViewStorage & { data: Map<string, string> } {
  const data = new Map<string, string>(initial === undefined ? [] : [[KEY, initial]]);
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => {
      if (failWrites) throw new Error("QuotaExceededError");
      data.set(k, v);
    },
  };
}

function setup(store: SavedViewStorage, state: object = { search: "", type: "", status: "", tag: "" }) {
  let clock = 1000;
  const onLoad = vi.fn();
  const hook = renderHook(() => useSavedView({ storageKey: KEY, state, onLoad, storage: store, now: () => ++clock }));
  return { hook, onLoad };
}

describe("saved views", () => {
  it("stores a trimmed name and replaces an earlier view of that name at the top", () => {
    const store = storage();
    const { hook } = setup(store);
    act(() => hook.result.current.save("  Yıl sonu  "));
    act(() => hook.result.current.save("Kritik"));
    act(() => hook.result.current.save("Yıl sonu"));
    expect(hook.result.current.views.map((v) => v.name)).toEqual(["Yıl sonu", "Kritik"]);
    expect(hook.result.current.currentName).toBe("Yıl sonu");
    const saved = JSON.parse(store.data.get(KEY)!);
    expect(saved.v).toBe(1);
    expect(saved.views.map((v: { name: string }) => v.name)).toEqual(["Yıl sonu", "Kritik"]);
  });

  it("ignores an empty name", () => {
    const store = storage();
    const { hook } = setup(store);
    act(() => hook.result.current.save("   "));
    expect(hook.result.current.views).toEqual([]);
    expect(store.data.has(KEY)).toBe(false);
  });

  it.each([
    ["another version", '{"v":2,"views":[{"name":"a","state":{},"createdAt":1}]}'],
    ["broken JSON", "{not json"],
    ["no list", '{"v":1}'],
  ])("reads %s as empty and overwrites it with a version-1 envelope", (_name, text) => {
    const store = storage(text);
    const { hook } = setup(store);
    expect(hook.result.current.views).toEqual([]);
    act(() => hook.result.current.save("Yeni"));
    expect(JSON.parse(store.data.get(KEY)!)).toEqual({ v: 1, views: [expect.objectContaining({ name: "Yeni" })] });
  });

  it("sorts stored views newest first", () => {
    const views = [
      { name: "eski", state: {}, createdAt: 1 },
      { name: "yeni", state: {}, createdAt: 3 },
      { name: "orta", state: {}, createdAt: 2 },
    ];
    const { hook } = setup(storage(JSON.stringify({ v: 1, views })));
    expect(hook.result.current.views.map((v) => v.name)).toEqual(["yeni", "orta", "eski"]);
  });

  it("loads a view's state, and does nothing for a name removed in another window", () => {
    const store = storage();
    const { hook, onLoad } = setup(store, { search: "logo" });
    act(() => hook.result.current.save("Logo"));
    act(() => hook.result.current.load("Logo"));
    expect(onLoad).toHaveBeenCalledWith({ search: "logo" });

    store.data.set(KEY, JSON.stringify({ v: 1, views: [] })); // the other window removed it
    onLoad.mockClear();
    act(() => hook.result.current.load("Logo"));
    expect(onLoad).not.toHaveBeenCalled();
  });

  it("removing the current view leaves no current name", () => {
    const { hook } = setup(storage());
    act(() => hook.result.current.save("A"));
    act(() => hook.result.current.remove("A"));
    expect(hook.result.current.views).toEqual([]);
    expect(hook.result.current.currentName).toBeNull();
  });

  it("still shows the new list when the storage refuses writes", () => {
    const { hook } = setup(storage(undefined, { failWrites: true }));
    act(() => hook.result.current.save("A"));
    expect(hook.result.current.views.map((v) => v.name)).toEqual(["A"]);
  });

  it("re-reads when another window changes the same key", () => {
    const store = storage();
    const { hook } = setup(store);
    store.data.set(KEY, JSON.stringify({ v: 1, views: [{ name: "başka", state: {}, createdAt: 5 }] }));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: KEY }));
    });
    expect(hook.result.current.views.map((v) => v.name)).toEqual(["başka"]);
  });
});
