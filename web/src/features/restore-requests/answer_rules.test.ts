import { describe, expect, it } from "vitest";
import { checkAnswer, withPercent } from "./answer_rules";

describe("the answer dialog's checks", () => {
  it.each([
    ["accepted", "", true, false],
    ["rejected", "", false, false],
    ["rejected", "  abcd  ", false, true],
    ["rejected", "  abcde ", true, false],
    ["rejected", "şğüöç", true, false],
  ] as const)("%s with [%s]", (mode, notes, valid, notesRequired) => {
    expect(checkAnswer(mode, notes)).toEqual({ valid, notesRequired });
  });
});

describe("the running text", () => {
  it("replaces the token with its percent sign and keeps one decimal", () => {
    expect(withPercent("Geri yükleme sürüyor: %{percent}%", 42.5)).toBe("Geri yükleme sürüyor: 42.5%");
    expect(withPercent("Restoring: %{percent}%", 12)).toBe("Restoring: 12.0%");
  });
});
