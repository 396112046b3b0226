import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useT } from "../i18n/I18nProvider";
import { writeFlag } from "../kit";
import { cardPosition, CARD_WIDTH, STEPS, TOUR_COMPLETED_KEY, type Rect } from "./tour_steps";
import "./OnboardingTour.css";

const PAD = 4;

function anchorOf(index: number): Element | null {
  const step = STEPS[index];
  return step ? document.querySelector(`[data-tour="${step.anchor}"]`) : null;
}

/**
 * The five-step tour over the frame: the window dimmed around the step's
 * element, a card beside it. Skip and Finish end it for good; Escape closes
 * it until the frame is shown again. A step whose element is missing is
 * passed over in the direction the user is going (forward from the first).
 */
export function OnboardingTour({ open, onClose }: { open: boolean; onClose: () => void }) {
  const t = useT();
  const [index, setIndexState] = useState(0);
  // Which way the user is going: a missing element is passed over that way.
  const forward = useRef(true);
  const setIndex = useCallback((next: number | ((i: number) => number)) => {
    setIndexState((i) => {
      const value = typeof next === "function" ? next(i) : next;
      forward.current = value >= i;
      return value;
    });
  }, []);
  const [rect, setRect] = useState<Rect | null>(null);
  const [viewport, setViewport] = useState({ width: window.innerWidth, height: window.innerHeight });
  const card = useRef<HTMLDivElement>(null);
  const last = STEPS.length - 1;

  const complete = useCallback(() => {
    writeFlag(TOUR_COMPLETED_KEY);
    onClose();
  }, [onClose]);

  useEffect(() => {
    if (open) setIndex(0);
  }, [open, setIndex]);

  // Find and measure the step's element; again on every resize and scroll.
  useLayoutEffect(() => {
    if (!open) return;
    if (!anchorOf(index)) {
      if (forward.current || index === 0) {
        if (index >= last) complete();
        else setIndex(index + 1);
      } else {
        setIndex(index - 1);
      }
      return;
    }
    const measure = () => {
      const element = anchorOf(index);
      setViewport({ width: window.innerWidth, height: window.innerHeight });
      if (!element) return;
      const r = element.getBoundingClientRect();
      setRect({ left: r.left, top: r.top, width: r.width, height: r.height });
    };
    measure();
    window.addEventListener("resize", measure);
    window.addEventListener("scroll", measure, true);
    return () => {
      window.removeEventListener("resize", measure);
      window.removeEventListener("scroll", measure, true);
    };
  }, [open, index, last, complete, setIndex]);

  useEffect(() => {
    if (open) card.current?.focus();
  }, [open, index]);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onClose();
      } else if (event.key === "ArrowRight" || (event.key === "Enter" && !(event.target instanceof HTMLButtonElement))) {
        event.preventDefault();
        setIndex((i) => Math.min(i + 1, last));
      } else if (event.key === "ArrowLeft") {
        event.preventDefault();
        setIndex((i) => Math.max(i - 1, 0));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, onClose, last, setIndex]);

  if (!open) return null;
  const step = STEPS[index] ?? STEPS[0]!;
  const lit = rect && { left: rect.left - PAD, top: rect.top - PAD, width: rect.width + 2 * PAD, height: rect.height + 2 * PAD };
  const place = rect ? cardPosition(rect, viewport) : null;
  const titleId = "tour-title";

  return (
    <div className="tour" role="dialog" aria-modal="true" aria-labelledby={titleId} data-testid="tour" data-step={index + 1}>
      {lit ? (
        <>
          <div className="tour__dim" style={{ left: 0, top: 0, width: "100%", height: Math.max(0, lit.top) }} />
          <div className="tour__dim" style={{ left: 0, top: lit.top + lit.height, width: "100%", bottom: 0 }} />
          <div className="tour__dim" style={{ left: 0, top: lit.top, width: Math.max(0, lit.left), height: lit.height }} />
          <div className="tour__dim" style={{ left: lit.left + lit.width, top: lit.top, right: 0, height: lit.height }} />
          <div className="tour__ring" style={lit} data-testid="tour-ring" />
        </>
      ) : (
        <div className="tour__dim" style={{ inset: 0 }} />
      )}
      <div
        ref={card}
        tabIndex={-1}
        className={place ? "tour__card" : "tour__card tour__card--centred"}
        style={place ? { left: place.left, top: place.top, width: CARD_WIDTH } : { width: CARD_WIDTH }}
        data-testid="tour-card"
      >
        <div className="tour__head">
          <h2 id={titleId}>{t(step.titleKey)}</h2>
          <span className="tour__count" data-testid="tour-count">
            {index + 1} / {STEPS.length}
          </span>
        </div>
        <p className="tour__body">{t(step.bodyKey)}</p>
        <div className="tour__actions">
          <button type="button" className="tour__skip" onClick={complete} data-testid="tour-skip">
            {t("desktop.tour.skip")}
          </button>
          <div className="tour__nav">
            {index > 0 && (
              <button type="button" className="tour__back" onClick={() => setIndex(index - 1)} data-testid="tour-back">
                {t("desktop.tour.back")}
              </button>
            )}
            <button
              type="button"
              className="tour__next"
              onClick={() => (index >= last ? complete() : setIndex(index + 1))}
              data-testid="tour-next"
            >
              {index >= last ? t("desktop.tour.finish") : t("desktop.tour.next")}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
