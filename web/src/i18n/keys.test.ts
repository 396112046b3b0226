// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Translate } from "./I18nProvider";
import { isMessageKey, type MessageKey } from "./keys";
import { tr } from "./locales/tr";
import { makeTranslate } from "./translate";

describe("catalogue keys", () => {
  it("are typed: a misspelt key or a subtree fails the type check", () => {
    const t: Translate = makeTranslate(tr, false);
    expect(t("desktop.nav.help")).toBe("Yardım");
    // @ts-expect-error a misspelt key is not a catalogue key
    expect(t("desktop.nav.hepl")).toBe("desktop.nav.hepl");
    // @ts-expect-error a subtree is not a text
    expect(t("desktop.nav")).toBe("desktop.nav");
    const key: MessageKey = "desktop.restoreRequests.nav.badgeAriaLabel";
    expect(t(key, { count: 2 })).toBe("Bekleyen geri yükle isteği: 2");
  });

  it.each([
    ["desktop.setup.masterTooShort", true],
    ["desktop.setup", false],
    ["desktop.setup.masterTooShort.more", false],
    ["desktop.setup.nope", false],
    ["", false],
  ])("recognises %j from the core: %s", (key, known) => {
    expect(isMessageKey(key)).toBe(known);
  });
});
