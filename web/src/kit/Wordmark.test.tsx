import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { Wordmark, withVersion } from "./Wordmark";

afterEach(cleanup);

describe("Wordmark", () => {
  it.each([
    ["/brand/w.png", 3, "/brand/w.png?v=3"],
    ["/brand/w.png?x=1", 3, "/brand/w.png?x=1&v=3"],
    ["/brand/w.png", 0, "/brand/w.png"],
    ["/brand/w.png", undefined, "/brand/w.png"],
  ])("%s with version %s", (src, version, expected) => {
    expect(withVersion(src, version)).toBe(expected);
  });

  it("sizes the image by height, cannot be dragged and names Zelvora by default", () => {
    const { container } = render(<Wordmark size="xl" version={3} />);
    const img = container.querySelector("img")!;
    expect(img.getAttribute("height")).toBe("56");
    expect(img.getAttribute("alt")).toBe("Zelvora");
    expect(img.getAttribute("draggable")).toBe("false");
    expect(img.getAttribute("src")).toContain("?v=3");
    expect(img.getAttribute("srcset")).toContain("@2x.png?v=3 2x");
  });

  it("shows the square symbol when asked", () => {
    const { container } = render(<Wordmark size="sm" symbolOnly />);
    const img = container.querySelector("img")!;
    expect(img.getAttribute("src")).toContain("symbol");
    expect(img.getAttribute("width")).toBe("28");
  });
});
