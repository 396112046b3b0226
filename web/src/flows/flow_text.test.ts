import { describe, expect, it } from "vitest";
import { tr } from "../i18n/locales/tr";
import { makeTranslate } from "../i18n/translate";
import { errorText, percentText } from "./flow_text";

describe("flow texts", () => {
  const t = makeTranslate(tr, false);

  it.each([
    [null, ""],
    [{ key: "desktop.setup.masterMismatch" }, "Parolalar eşleşmiyor"],
    [{ text: "Hesap bulunamadı" }, "Hesap bulunamadı"],
    [{ key: "", text: "Servis metni" }, "Servis metni"],
    [{}, ""],
  ])("error %j reads %j", (ref, expected) => {
    expect(errorText(t, ref)).toBe(expected);
  });

  it.each([
    [0, "0%"],
    [41.6, "42%"],
    [99.4, "99%"],
    [100, "100%"],
    [130, "100%"],
    [-5, "0%"],
    [Number.NaN, "0%"],
  ])("percent %d reads %s", (value, expected) => {
    expect(percentText(value)).toBe(expected);
  });
});
