// The onboarding tour: its five steps, each pointing at a frame element by
// its tour anchor (data-tour), and the flag that ends it for good.
import type { MessageKey } from "../i18n/keys";

export const TOUR_COMPLETED_KEY = "zelvora:tour:completed";
/** The frame opens the tour this long after it appears, once its anchors are laid out. */
export const TOUR_DELAY_MS = 250;

export interface TourStep {
  anchor: string;
  titleKey: MessageKey;
  bodyKey: MessageKey;
}

export const STEPS: readonly TourStep[] = [
  { anchor: "wordmark", titleKey: "desktop.tour.step1.title", bodyKey: "desktop.tour.step1.body" },
  { anchor: "nav-jobs", titleKey: "desktop.tour.step2.title", bodyKey: "desktop.tour.step2.body" },
  { anchor: "nav-backup-new", titleKey: "desktop.tour.step3.title", bodyKey: "desktop.tour.step3.body" },
  { anchor: "nav-snapshots", titleKey: "desktop.tour.step4.title", bodyKey: "desktop.tour.step4.body" },
  { anchor: "help-toggle", titleKey: "desktop.tour.step5.title", bodyKey: "desktop.tour.step5.body" },
];

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const CARD_WIDTH = 320;
const EDGE = 12;

/** Where the card goes: centred on the element within 12 px of the window's edges, below it when 200 px fit, else above. */
export function cardPosition(rect: Rect, viewport: { width: number; height: number }): { left: number; top: number } {
  const centred = rect.left + rect.width / 2 - CARD_WIDTH / 2;
  const left = Math.max(EDGE, Math.min(centred, viewport.width - CARD_WIDTH - EDGE));
  const bottom = rect.top + rect.height;
  const top = bottom + 200 <= viewport.height ? bottom + EDGE : rect.top - 212;
  return { left, top };
}
