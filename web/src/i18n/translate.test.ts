// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { tr } from "./locales/tr";
import { interpolate, makeTranslate } from "./translate";

describe("translate", () => {
  const t = makeTranslate(tr, false);

  it.each([
    ["a text", "desktop.nav.help", undefined, "Yardım"],
    ["a subtree is not a text", "desktop.restoreRequests.status", undefined, "desktop.restoreRequests.status"],
    ["trailing dot", "desktop.nav.help.", undefined, "desktop.nav.help."],
    ["doubled dot", "desktop..nav.help", undefined, "desktop..nav.help"],
    ["unknown segment", "desktop.nav.nope", undefined, "desktop.nav.nope"],
    ["past a leaf", "desktop.nav.help.more", undefined, "desktop.nav.help.more"],
    ["inherited object member", "desktop.constructor", undefined, "desktop.constructor"],
    ["empty key", "", undefined, ""],
    ["zero is substituted", "desktop.restoreRequests.nav.badgeAriaLabel", { count: 0 }, "Bekleyen geri yükle isteği: 0"],
    ["no variables keep the placeholder", "desktop.restoreRequests.nav.badgeAriaLabel", undefined, "Bekleyen geri yükle isteği: {count}"],
    ["other variables keep it too", "desktop.restoreRequests.nav.badgeAriaLabel", { total: 3 }, "Bekleyen geri yükle isteği: {count}"],
    ["several placeholders", "desktop.bootstrap.serverWarning", { window: 15, count: 1 }, "Son 15 dakikada 1 başarısız deneme. Bir sonraki başarısızlık sunucu tarafında geçici kilide neden olabilir."],
  ])("%s", (_name, key, vars, expected) => {
    expect(t(key, vars)).toBe(expected);
  });

  it.each([
    ["braces around a non-identifier stay", "{# dosya} ve {count}", { count: 2 }, "{# dosya} ve 2"],
    ["every occurrence is replaced", "{n}/{n}", { n: 5 }, "5/5"],
    ["numbers as plain decimals", "{p}", { p: 42.5 }, "42.5"],
    ["a value that looks like a placeholder is not expanded again", "{a}{b}", { a: "{b}", b: "x" }, "{b}x"],
  ])("interpolation: %s", (_name, template, vars, expected) => {
    expect(interpolate(template, vars)).toBe(expected);
  });

  it("warns about a missing key in development and still returns the key", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(makeTranslate(tr, true)("desktop.nope")).toBe("desktop.nope");
    expect(warn).toHaveBeenCalledWith("[i18n] missing key: desktop.nope");
    warn.mockRestore();
  });
});
