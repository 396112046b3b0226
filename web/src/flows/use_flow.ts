// Drives one of the core's flows from a view: enters it once per appearance,
// follows the state the core pushes while a step runs, and applies each
// reply's navigation. Runs on the page's thread.
import { useCallback, useEffect, useRef, useState } from "react";
import { BridgeError, listen, type FlowNavigate, type FlowReply } from "../bridge";

type FlowName = "setup" | "unlock";

/** Steps refused because another one still runs: the pushed state tells the rest. */
const FLOW_BUSY = "FLOW_BUSY";
/** A desktop program built without the flows answers this. */
const UNKNOWN_COMMAND = "UNKNOWN_COMMAND";

export interface FlowHandle<S> {
  state: S | null;
  /** A step sent and not yet answered. */
  pending: boolean;
  /** The core does not offer this flow (an older desktop program). */
  unsupported: boolean;
  /** Runs one step; its reply replaces the state and may navigate. */
  run: (step: () => Promise<FlowReply<S>>) => Promise<void>;
}

export function useFlow<S>(
  flow: FlowName,
  enter: () => Promise<FlowReply<S>>,
  onNavigate: (to: Exclude<FlowNavigate, null>) => void,
  leave?: () => void,
): FlowHandle<S> {
  const [state, setState] = useState<S | null>(null);
  const [pending, setPending] = useState(false);
  const [unsupported, setUnsupported] = useState(false);
  const mounted = useRef(false);
  const entered = useRef(false);
  const navigateRef = useRef(onNavigate);
  navigateRef.current = onNavigate;

  const run = useCallback(async (step: () => Promise<FlowReply<S>>) => {
    setPending(true);
    try {
      const reply = await step();
      if (mounted.current) setState(reply.state);
      if (reply.navigate) navigateRef.current(reply.navigate);
    } catch (error) {
      if (error instanceof BridgeError && error.code === FLOW_BUSY) return;
      if (error instanceof BridgeError && error.code === UNKNOWN_COMMAND) {
        if (mounted.current) setUnsupported(true);
        return;
      }
      console.error(`[${flow}] step failed`, error);
    } finally {
      if (mounted.current) setPending(false);
    }
  }, [flow]);

  useEffect(() => {
    mounted.current = true;
    const off = listen("flow_state", (event) => {
      if (event?.flow === flow && mounted.current) setState(event.state as S);
    });
    if (!entered.current) {
      entered.current = true;
      void run(enter);
    }
    return () => {
      off();
      mounted.current = false;
      if (leave) {
        // The next appearance enters afresh.
        entered.current = false;
        leave();
      }
    };
    // Entering is tied to the appearance, not to new callbacks.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [flow, run]);

  return { state, pending, unsupported, run };
}
