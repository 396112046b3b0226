// @vitest-environment node
import { describe, expect, it } from "vitest";
import { useDesktopNoticesStore } from "./desktop_notices";

const notice = (id: string) => ({ id, title: `Başlık ${id}`, body: "Gövde" });

describe("browser mode's notices", () => {
  it("keep the newer list when the answer to the page's read arrives after the core's event", () => {
    const { setNotices } = useDesktopNoticesStore.getState();
    // The event of the core's first notice overtakes the answer to the read sent before it.
    setNotices({ version: 1, notices: [notice("ntf_1")] });
    setNotices({ version: 0, notices: [] });
    expect(useDesktopNoticesStore.getState().notices).toEqual([notice("ntf_1")]);
    // A later change replaces it; the same version again (a read after the event) is taken.
    setNotices({ version: 2, notices: [] });
    setNotices({ version: 2, notices: [] });
    expect(useDesktopNoticesStore.getState()).toEqual(expect.objectContaining({ version: 2, notices: [] }));
  });
});
