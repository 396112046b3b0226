// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { KvStore } from "../platform/runtime";
import { createLocaleStore, LOCALE_STORAGE_KEY, SETTINGS_STORE_FILE, type LocaleStoreDeps } from "./locale_store";

/** A store file in memory; `failWrites` makes it read-only, `failOpen` unreachable. */
function fakeStoreFile(initial: Record<string, unknown> = {}, opts: { failWrites?: boolean; failOpen?: boolean } = {}) {
  const data = new Map(Object.entries(initial));
  const writes: [string, unknown][] = [];
  const kv: KvStore = {
    get: async (key) => (data.has(key) ? data.get(key) : null),
    set: async (key, value) => {
      if (opts.failWrites) throw new Error("read-only");
      writes.push([key, value]);
      data.set(key, value);
    },
    delete: async (key) => void data.delete(key),
  };
  const opened: string[] = [];
  const openStore = async (name: string) => {
    opened.push(name);
    if (opts.failOpen) throw new Error("Bu işlem sadece desktop uygulamasında çalışır");
    return kv;
  };
  return { data, writes, opened, openStore };
}

function memoryStorage(initial: Record<string, string> = {}): Storage {
  const data = new Map(Object.entries(initial));
  return {
    get length() {
      return data.size;
    },
    clear: () => data.clear(),
    getItem: (k) => data.get(k) ?? null,
    key: (i) => [...data.keys()][i] ?? null,
    removeItem: (k) => void data.delete(k),
    setItem: (k, v) => void data.set(k, String(v)),
  };
}

function deps(over: Partial<LocaleStoreDeps> & { lang?: string[] } = {}) {
  const docLang: string[] = [];
  const d: LocaleStoreDeps = {
    storage: () => memoryStorage(),
    languages: () => over.lang ?? ["tr-TR"],
    openStore: fakeStoreFile().openStore,
    setDocumentLang: (l) => docLang.push(l),
    ...over,
  };
  return { d, docLang };
}

describe("initial language", () => {
  it.each([
    ["stored en", { [LOCALE_STORAGE_KEY]: "en" }, ["tr-TR"], "en"],
    ["stored tr beats an English tag", { [LOCALE_STORAGE_KEY]: "tr" }, ["en-US"], "tr"],
    ["nothing stored, en-US", {}, ["en-US"], "en"],
    ["nothing stored, en-GB", {}, ["en-GB"], "en"],
    ["nothing stored, de-DE", {}, ["de-DE"], "tr"],
    ["an unoffered stored value is ignored", { [LOCALE_STORAGE_KEY]: "de" }, ["en-US"], "en"],
    ["no tag at all", {}, [], "tr"],
  ])("%s", (_name, stored, lang, expected) => {
    const store = createLocaleStore(deps({ storage: () => memoryStorage(stored), lang }).d);
    expect(store.getState().locale).toBe(expected);
  });

  it("ignores a local storage that throws", () => {
    const throwing = () => {
      throw new Error("blocked");
    };
    const store = createLocaleStore(deps({ storage: throwing, lang: ["en-US"] }).d);
    expect(store.getState().locale).toBe("en");
  });
});

describe("hydration", () => {
  it("switches to the store file's language once it is read, then is ready", async () => {
    const file = fakeStoreFile({ locale: "tr" });
    const { d, docLang } = deps({ storage: () => memoryStorage({ [LOCALE_STORAGE_KEY]: "en" }), openStore: file.openStore });
    const store = createLocaleStore(d);
    expect(store.getState()).toEqual(expect.objectContaining({ locale: "en", ready: false }));
    await store.hydrate();
    expect(store.getState()).toEqual(expect.objectContaining({ locale: "tr", ready: true }));
    expect(file.opened).toEqual([SETTINGS_STORE_FILE]);
    expect(docLang).toEqual(["tr"]);
  });

  it.each([
    ["an unreachable store file", fakeStoreFile({}, { failOpen: true })],
    ["a value that is not offered", fakeStoreFile({ locale: "de" })],
    ["a value that is not text", fakeStoreFile({ locale: 1 })],
  ])("keeps the language and becomes ready with %s", async (_name, file) => {
    const store = createLocaleStore(deps({ lang: ["en-US"], openStore: file.openStore }).d);
    await store.hydrate();
    expect(store.getState()).toEqual(expect.objectContaining({ locale: "en", ready: true }));
  });

  it("runs once and never overrides a choice made meanwhile", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const file = fakeStoreFile({ locale: "tr" });
    const slowOpen = async (name: string) => {
      await gate;
      return file.openStore(name);
    };
    const store = createLocaleStore(deps({ lang: ["tr-TR"], openStore: slowOpen }).d);
    const first = store.hydrate();
    expect(store.hydrate()).toBe(first);
    const choice = store.setLocale("en");
    release();
    await Promise.all([first, choice]);
    expect(store.getState().locale).toBe("en");
  });
});

describe("setLocale", () => {
  it("changes at once and persists to both places and the document", async () => {
    const local = memoryStorage();
    const file = fakeStoreFile();
    const { d, docLang } = deps({ storage: () => local, openStore: file.openStore });
    const store = createLocaleStore(d);
    const done = store.setLocale("en");
    expect(store.getState().locale).toBe("en");
    await done;
    expect(local.getItem(LOCALE_STORAGE_KEY)).toBe("en");
    expect(file.writes).toEqual([["locale", "en"]]);
    expect(docLang).toEqual(["en"]);
  });

  it("does nothing for the language already active", async () => {
    const local = memoryStorage();
    const file = fakeStoreFile();
    const store = createLocaleStore(deps({ storage: () => local, openStore: file.openStore }).d);
    await store.setLocale("tr");
    expect(local.getItem(LOCALE_STORAGE_KEY)).toBeNull();
    expect(file.opened).toEqual([]);
  });

  it("survives a restart through local storage when the store file is not writable", async () => {
    const local = memoryStorage();
    const file = fakeStoreFile({}, { failWrites: true });
    const first = createLocaleStore(deps({ storage: () => local, openStore: file.openStore }).d);
    await first.setLocale("en");
    expect(first.getState().locale).toBe("en");

    const restarted = createLocaleStore(deps({ storage: () => local, openStore: file.openStore }).d);
    await restarted.hydrate();
    expect(restarted.getState().locale).toBe("en");
  });
});
