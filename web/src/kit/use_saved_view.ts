// Named filter sets of a list view, kept as one JSON envelope per list in
// local storage: {"v":1,"views":[{name,state,createdAt}]}, newest first.
import { useCallback, useEffect, useRef, useState } from "react";

export interface SavedView<S> {
  name: string;
  state: S;
  createdAt: number;
}

export interface SavedViewStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function readSavedViews<S>(storage: SavedViewStorage | undefined, key: string): SavedView<S>[] {
  let text: string | null = null;
  try {
    text = storage?.getItem(key) ?? null;
  } catch {
    return [];
  }
  if (text === null) return [];
  try {
    const envelope = JSON.parse(text) as { v?: unknown; views?: unknown };
    if (typeof envelope !== "object" || envelope === null || envelope.v !== 1 || !Array.isArray(envelope.views)) return [];
    return (envelope.views as SavedView<S>[])
      .filter((view) => view && typeof view.name === "string" && typeof view.createdAt === "number")
      .sort((a, b) => b.createdAt - a.createdAt);
  } catch {
    return [];
  }
}

function writeSavedViews<S>(storage: SavedViewStorage | undefined, key: string, views: SavedView<S>[]): void {
  try {
    storage?.setItem(key, JSON.stringify({ v: 1, views }));
  } catch {
    /* storage full or blocked: the list on screen still changes */
  }
}

export interface UseSavedViewOptions<S> {
  storageKey: string;
  state: S;
  onLoad: (state: S) => void;
  storage?: SavedViewStorage;
  now?: () => number;
}

export function useSavedView<S>({ storageKey, state, onLoad, storage, now = Date.now }: UseSavedViewOptions<S>) {
  const store = storage ?? (typeof window === "undefined" ? undefined : window.localStorage);
  const [views, setViews] = useState<SavedView<S>[]>(() => readSavedViews<S>(store, storageKey));
  const [currentName, setCurrentName] = useState<string | null>(null);
  const latest = useRef({ state, onLoad });
  latest.current = { state, onLoad };

  useEffect(() => {
    // Another window of the program changed the same list.
    const onStorage = (event: StorageEvent) => {
      if (event.key === storageKey) setViews(readSavedViews<S>(store, storageKey));
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [store, storageKey]);

  const save = useCallback(
    (name: string) => {
      const trimmed = name.trim();
      if (!trimmed) return;
      const next = [
        { name: trimmed, state: latest.current.state, createdAt: now() },
        ...readSavedViews<S>(store, storageKey).filter((v) => v.name !== trimmed),
      ];
      writeSavedViews(store, storageKey, next);
      setViews(next);
      setCurrentName(trimmed);
    },
    [store, storageKey, now],
  );

  const load = useCallback(
    (name: string) => {
      const view = readSavedViews<S>(store, storageKey).find((v) => v.name === name);
      if (!view) return;
      latest.current.onLoad(view.state);
      setCurrentName(name);
    },
    [store, storageKey],
  );

  const remove = useCallback(
    (name: string) => {
      const next = readSavedViews<S>(store, storageKey).filter((v) => v.name !== name);
      writeSavedViews(store, storageKey, next);
      setViews(next);
      setCurrentName((current) => (current === name ? null : current));
    },
    [store, storageKey],
  );

  return { views, currentName, save, load, remove };
}
