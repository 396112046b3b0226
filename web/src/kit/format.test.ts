import { describe, expect, it } from "vitest";
import { formatDuration, formatSize } from "./format";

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
