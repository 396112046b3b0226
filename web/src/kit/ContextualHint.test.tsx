import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderWithProviders } from "../test/render";
import { ContextualHint, hintStorageKey } from "./ContextualHint";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

const KEY = hintStorageKey("demo");

describe("contextual hint", () => {
  it("'Anladım' hides it for good, '✕' only for this showing, and the action shows with both of its parts", () => {
    const onAction = vi.fn();
    const hint = <ContextualHint id="demo" title="Başlık" body="Gövde" actionLabel="Yardım" onAction={onAction} variant="warn" />;
    const { unmount } = renderWithProviders(hint);
    expect(screen.getByRole("note").className).toContain("zv-hint--warn");
    fireEvent.click(screen.getByTestId("hint-demo-action"));
    expect(onAction).toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("hint-demo-close"));
    expect(screen.queryByRole("note")).toBeNull();
    expect(localStorage.getItem(KEY)).toBeNull();
    unmount();

    renderWithProviders(hint);
    fireEvent.click(screen.getByText("Anladım"));
    expect(localStorage.getItem(KEY)).toBe("1");
    cleanup();
    renderWithProviders(hint);
    expect(screen.queryByRole("note")).toBeNull();
    cleanup();
    localStorage.clear();
    renderWithProviders(<ContextualHint id="demo" title="Başlık" body="Gövde" actionLabel="Yardım" />);
    expect(screen.queryByTestId("hint-demo-action")).toBeNull();
  });

  it("disappears when another window acknowledges it", () => {
    renderWithProviders(<ContextualHint id="demo" title="Başlık" body="Gövde" />);
    expect(screen.queryByTestId("hint-demo-action")).toBeNull();
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: hintStorageKey("other"), newValue: "1" }));
    });
    expect(screen.getByRole("note")).toBeTruthy();
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: KEY, newValue: "1" }));
    });
    expect(screen.queryByRole("note")).toBeNull();
  });
});
