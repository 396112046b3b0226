import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BridgeError } from "../../bridge";
import { renderWithProviders, useCore } from "../../test/render";
import { RELAUNCH_DELAY_MS, UpdateBanner } from "./UpdateBanner";
import { NEXT_CHECK_KEY } from "./update_postponement";

const HOUR = 60 * 60 * 1000;
const NOW = Date.parse("2026-12-17T09:00:00.000Z");
const OFFER = { rid: 1, version: "0.1.1", currentVersion: "0.1.0", date: "", body: "" };

async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("update strip", () => {
  it("checks again only once a postponement is over: 23 hours after it was written no, 25 hours yes", async () => {
    for (const [writtenHoursAgo, checks] of [
      [23, false],
      [25, true],
    ] as const) {
      // "Sonra hatırlat" pressed that many hours before now.
      vi.setSystemTime(NOW - writtenHoursAgo * HOUR);
      const first = useCore({ "plugin:updater|check": () => OFFER });
      renderWithProviders(<UpdateBanner />);
      await settle();
      fireEvent.click(screen.getByTestId("update-snooze"));
      expect(screen.queryByTestId("update-banner")).toBeNull();
      expect(Date.parse(localStorage.getItem(NEXT_CHECK_KEY)!)).toBe(NOW - writtenHoursAgo * HOUR + 24 * HOUR);
      expect(first.calls.filter((c) => c.command === "plugin:updater|check")).toHaveLength(1);
      cleanup();

      vi.setSystemTime(NOW);
      const next = useCore({ "plugin:updater|check": () => OFFER });
      renderWithProviders(<UpdateBanner />);
      await settle();
      expect(next.calls.some((c) => c.command === "plugin:updater|check")).toBe(checks);
      expect(screen.queryByTestId("update-banner") !== null).toBe(checks);
      cleanup();
      localStorage.clear();
    }
  });

  it("treats an unreadable postponement as none", async () => {
    localStorage.setItem(NEXT_CHECK_KEY, "yarın");
    const core = useCore({ "plugin:updater|check": () => OFFER });
    renderWithProviders(<UpdateBanner />);
    await settle();
    expect(core.calls.map((c) => c.command)).toEqual(["plugin:updater|check"]);
    expect(screen.getByTestId("update-banner").textContent).toContain("Sürüm 0.1.1 hazır");
  });

  it("shows nothing and writes nothing when no update is published, and only warns when the check fails", async () => {
    useCore({ "plugin:updater|check": () => null });
    renderWithProviders(<UpdateBanner />);
    await settle();
    expect(screen.queryByTestId("update-banner")).toBeNull();
    expect(localStorage.getItem(NEXT_CHECK_KEY)).toBeNull();
    cleanup();

    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const failure = new BridgeError("UPDATE_CHECK_FAILED", "update check failed: connection refused");
    useCore({
      "plugin:updater|check": () => {
        throw failure;
      },
    });
    renderWithProviders(<UpdateBanner />);
    await settle();
    expect(screen.queryByTestId("update-banner")).toBeNull();
    expect(warn).toHaveBeenCalledWith("[updater] check failed:", failure);
  });

  it("installs on consent and restarts 800 ms after it is ready", async () => {
    let finish: () => void = () => {};
    const core = useCore({
      "plugin:updater|check": () => OFFER,
      "plugin:updater|download_and_install": () => new Promise<void>((resolve) => (finish = resolve)),
      "plugin:process|restart": () => null,
    });
    renderWithProviders(<UpdateBanner />);
    await settle();
    const strip = screen.getByTestId("update-banner");
    expect(strip.getAttribute("role")).toBe("status");
    expect(strip.textContent).toBe(
      "Zelvora güncellendi. Sürüm 0.1.1 hazır — şimdi güncelleyelim mi? (1-2 dk sürer, açık görevler etkilenmez.)Şimdi güncelleSonra hatırlat",
    );
    fireEvent.click(screen.getByTestId("update-install"));
    await settle();
    expect(strip.textContent).toBe("Güncelleme indiriliyor ve güvenlik kontrolü yapılıyor…");
    expect(strip.querySelector("button")).toBeNull();
    expect(core.calls.at(-1)).toEqual({ command: "plugin:updater|download_and_install", args: { rid: 1 } });

    await act(async () => finish());
    expect(strip.textContent).toBe("Hazır. Uygulama birkaç saniye içinde yeniden başlayacak.");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(RELAUNCH_DELAY_MS - 1);
    });
    expect(core.calls.some((c) => c.command === "plugin:process|restart")).toBe(false);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(core.calls.at(-1)?.command).toBe("plugin:process|restart");
  });

  it("shows a refused package in red with the core's message; dismissing postpones for a day", async () => {
    useCore({
      "plugin:updater|check": () => OFFER,
      "plugin:updater|download_and_install": () => {
        throw new BridgeError("UPDATE_SIGNATURE_INVALID", "the update package's signature does not verify; it was discarded");
      },
    });
    renderWithProviders(<UpdateBanner />);
    await settle();
    fireEvent.click(screen.getByTestId("update-install"));
    await settle();
    const strip = screen.getByTestId("update-banner");
    expect(strip.getAttribute("data-stage")).toBe("error");
    expect(strip.className).toContain("update-banner--error");
    expect(strip.textContent).toContain("Güncelleme alınamadı: the update package's signature does not verify");
    expect(screen.getByTestId("update-error").tagName).toBe("CODE");
    fireEvent.click(screen.getByTestId("update-dismiss"));
    expect(screen.queryByTestId("update-banner")).toBeNull();
    expect(localStorage.getItem(NEXT_CHECK_KEY)).toBe(new Date(NOW + 24 * HOUR).toISOString());
  });
});
