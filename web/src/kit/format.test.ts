import { describe, expect, it } from "vitest";
import { CATALOGUES } from "../i18n/locales";
import { makeTranslate, type TranslateFn } from "../i18n/translate";
import type { Translate } from "../i18n/I18nProvider";
import { drillText } from "./drill_text";
import { formatDuration, formatSize, relativeTime } from "./format";

describe("figures", () => {
  it("sizes on a 1024 base with a point, text that is no number unchanged", () => {
    const cases: [string | number, string][] = [
      [1023, "1023 B"], ["1024", "1.0 KB"], [1048575, "1024.0 KB"], [1073741824, "1.00 GB"], ["12a", "12a"],
    ];
    for (const [value, shown] of cases) expect(formatSize(value)).toBe(shown);
  });
  it("durations as minutes and seconds", () => {
    expect([formatDuration(42), formatDuration(725), formatDuration(3723)]).toEqual(["0:42", "12:05", "1:02:03"]);
  });
});

describe("relative times", () => {
  const NOW = Date.parse("2026-06-10T12:00:00Z");
  const MIN = 60_000;
  const ago = (ms: number) => new Date(NOW - ms).toISOString();

  it("take the unit that fits, rounded, in either language", () => {
    const cases: [number, string, string][] = [
      [20_000, "şimdi", "now"],
      [5 * MIN, "5 dakika önce", "5 minutes ago"],
      [59 * MIN + 20_000, "59 dakika önce", "59 minutes ago"],
      [59 * MIN + 40_000, "1 saat önce", "1 hour ago"], // 59.7 minutes round to an hour
      [23 * 60 * MIN, "23 saat önce", "23 hours ago"],
      [30 * 60 * MIN, "dün", "yesterday"],
      [12 * 24 * 60 * MIN + 5 * 60 * MIN, "12 gün önce", "12 days ago"],
      [59 * 24 * 60 * MIN, "59 gün önce", "59 days ago"],
      [90 * 24 * 60 * MIN, "3 ay önce", "3 months ago"],
      [800 * 24 * 60 * MIN, "2 yıl önce", "2 years ago"],
      [-3 * 60 * MIN, "3 saat sonra", "in 3 hours"], // a clock ahead of ours
    ];
    for (const [back, tr, en] of cases) {
      expect(relativeTime(ago(back), "tr-TR", NOW), `${back} ms`).toBe(tr);
      expect(relativeTime(ago(back), "en-US", NOW), `${back} ms`).toBe(en);
    }
    expect(relativeTime("dün", "tr-TR", NOW)).toBe("dün");
  });

  it("make the restore drill's line from the catalogues", () => {
    const tr = makeTranslate(CATALOGUES.tr, false) as TranslateFn as Translate;
    const en = makeTranslate(CATALOGUES.en, false) as TranslateFn as Translate;
    const at = ago(12 * 24 * 60 * MIN);
    expect(drillText(tr, { at, checked: 50, verified: 50, passed: true }, "tr-TR", NOW)).toBe("son geri yükleme testi: 12 gün önce, 50/50 dosya doğrulandı");
    expect(drillText(tr, { at, checked: 50, verified: 47, passed: false }, "tr-TR", NOW)).toBe("son geri yükleme testi başarısız: 12 gün önce, 47/50 dosya doğrulandı");
    expect(drillText(en, { at, checked: 3, verified: 3, passed: true }, "en-US", NOW)).toBe("last restore test: 12 days ago, 3/3 files verified");
  });
});
