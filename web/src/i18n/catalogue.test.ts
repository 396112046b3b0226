// @vitest-environment node
import { describe, expect, it } from "vitest";
import { CATALOGUES, DESKTOP_LOCALES } from "./locales";
import { placeholderIndex } from "./translate";

const tr = placeholderIndex(CATALOGUES.tr);
const en = placeholderIndex(CATALOGUES.en);

describe("catalogues", () => {
  it("hold the same keys in both languages", () => {
    expect([...en.keys()].sort()).toEqual([...tr.keys()].sort());
  });

  it("use the same placeholder names for each key", () => {
    const differing = [...tr].filter(([key, names]) => JSON.stringify(en.get(key)) !== JSON.stringify(names));
    expect(differing).toEqual([]);
  });

  it("have a text for every key", () => {
    for (const locale of DESKTOP_LOCALES) {
      const empty = [...placeholderIndex(CATALOGUES[locale]).keys()].filter((key) => {
        const text = key.split(".").reduce<unknown>((node, s) => (node as Record<string, unknown>)[s], CATALOGUES[locale]);
        return typeof text !== "string" || text.trim() === "";
      });
      expect(empty, locale).toEqual([]);
    }
  });

  it('call a taxpayer client "mükellef", never "müşteri"', () => {
    expect(JSON.stringify(CATALOGUES.tr).toLocaleLowerCase("tr")).not.toContain("müşteri");
  });

  it("name each language in that language in both catalogues", () => {
    for (const locale of DESKTOP_LOCALES) {
      expect(CATALOGUES[locale].desktop.locale.tr).toBe("Türkçe");
      expect(CATALOGUES[locale].desktop.locale.en).toBe("English");
    }
  });
});
