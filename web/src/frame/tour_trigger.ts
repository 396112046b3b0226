// When the frame opens the tour: 250 ms after it appears, unless the tour was
// finished or skipped before; leaving the frame first cancels it.
import { useCallback, useEffect, useState } from "react";
import { readFlag } from "../kit";
import { TOUR_COMPLETED_KEY, TOUR_DELAY_MS } from "./tour_steps";

export function useTourTrigger(): { open: boolean; close: () => void } {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (readFlag(TOUR_COMPLETED_KEY)) return;
    const timer = window.setTimeout(() => setOpen(true), TOUR_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, []);
  const close = useCallback(() => setOpen(false), []);
  return { open, close };
}
