import { describe, expect, it } from "vitest";
import { useCore } from "../test/render";
import { DESKTOP_ONLY_MESSAGE, getAppDataDir, joinPath, openStore, pickDirectory } from "./runtime";

describe("shell wrappers", () => {
  it("fail at once outside the desktop shell and send nothing", async () => {
    const core = useCore({}, { reachesShell: false });
    for (const call of [() => pickDirectory(), () => getAppDataDir(), () => joinPath("a", "b"), () => openStore("zelvora.json")]) {
      await expect(call()).rejects.toThrow(DESKTOP_ONLY_MESSAGE);
    }
    expect(DESKTOP_ONLY_MESSAGE.startsWith("Bu işlem sadece desktop uygulamasında çalışır")).toBe(true);
    expect(core.calls).toEqual([]);
  });

  it.each([
    ["a path", "/home/ayse/Belgeler", "/home/ayse/Belgeler"],
    ["a cancelled dialog", null, null],
    ["a list", ["/a", "/b"], null],
  ])("pickDirectory gives %s as %s", async (_name, answer, expected) => {
    const core = useCore({ "plugin:dialog|open": () => answer });
    await expect(pickDirectory()).resolves.toEqual(expected);
    expect(core.calls[0]!.args).toEqual({ directory: true, multiple: false, title: "Klasör seç" });
  });

  it("opens a store over the store plug-in", async () => {
    const data = new Map<string, unknown>();
    const core = useCore({
      "plugin:store|load": () => null,
      "plugin:store|get": (a) => data.get(a.key as string) ?? null,
      "plugin:store|set": (a) => void data.set(a.key as string, a.value),
      "plugin:store|delete": (a) => void data.delete(a.key as string),
    });
    const kv = await openStore("zelvora.settings.json");
    await kv.set("locale", "en");
    expect(await kv.get("locale")).toBe("en");
    await kv.delete("locale");
    expect(await kv.get("locale")).toBeNull();
    expect(core.calls.every((c) => c.args.name === "zelvora.settings.json")).toBe(true);
  });
});
