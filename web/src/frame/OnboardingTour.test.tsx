import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OnboardingTour } from "./OnboardingTour";
import { cardPosition, TOUR_COMPLETED_KEY } from "./tour_steps";

function anchors(names: string[]) {
  return (
    <>
      {names.map((name) => (
        <button key={name} data-tour={name}>
          {name}
        </button>
      ))}
    </>
  );
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("onboarding tour", () => {
  it("places its card 12 px inside the window and above an element too low for it", () => {
    const viewport = { width: 1100, height: 720 };
    expect(cardPosition({ left: 1060, top: 8, width: 32, height: 32 }, viewport)).toEqual({ left: 1100 - 320 - 12, top: 52 });
    expect(cardPosition({ left: 0, top: 8, width: 40, height: 32 }, viewport).left).toBe(12);
    expect(cardPosition({ left: 400, top: 600, width: 100, height: 30 }, viewport)).toEqual({ left: 290, top: 600 - 212 });
  });

  it("skips a missing element, and only Skip or Finish mark it seen", () => {
    const onClose = vi.fn();
    const { rerender } = render(
      <>
        {anchors(["wordmark", "nav-backup-new", "nav-snapshots", "help-toggle"])}
        <OnboardingTour open onClose={onClose} />
      </>,
    );
    const step = () => screen.getByTestId("tour").getAttribute("data-step");
    expect(step()).toBe("1");
    expect(document.activeElement).toBe(screen.getByTestId("tour-card"));
    fireEvent.click(screen.getByTestId("tour-next"));
    expect(step()).toBe("3"); // no jobs entry: step 2 is passed over
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    expect(step()).toBe("1");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(TOUR_COMPLETED_KEY)).toBeNull();

    rerender(
      <>
        {anchors(["wordmark", "nav-backup-new", "nav-snapshots", "help-toggle"])}
        <OnboardingTour open={false} onClose={onClose} />
      </>,
    );
    rerender(
      <>
        {anchors(["wordmark", "nav-backup-new", "nav-snapshots", "help-toggle"])}
        <OnboardingTour open onClose={onClose} />
      </>,
    );
    for (let i = 0; i < 6; i++) fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(step()).toBe("5"); // not past the last
    expect(screen.getByTestId("tour-next").textContent).toBe("Bitir");
    fireEvent.click(screen.getByTestId("tour-next"));
    expect(localStorage.getItem(TOUR_COMPLETED_KEY)).toBe("1");
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("writes the flag and closes when the last step's element is missing", () => {
    const onClose = vi.fn();
    render(
      <>
        {anchors(["wordmark"])}
        <OnboardingTour open onClose={onClose} />
      </>,
    );
    act(() => {
      fireEvent.click(screen.getByTestId("tour-next"));
    });
    expect(onClose).toHaveBeenCalled();
    expect(localStorage.getItem(TOUR_COMPLETED_KEY)).toBe("1");
  });
});
