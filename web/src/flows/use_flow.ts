// Drives one of the core's flows from a view: enters it once per appearance
// (`<flow>_enter`), follows the state the core pushes while a step runs
// (`flow_state` events), sends steps (`<flow>_<step>`), applies each reply's
// navigation, and tells the core when the view leaves (`<flow>_leave`, where
// the flow has one). The flow's commands and state come from the bridge
// contract, so a step the core does not offer fails the type check.
// Runs on the page's thread.
import { useCallback, useEffect, useRef, useState } from "react";
import { BridgeError, COMMAND_NAMES, invoke, listen, type CommandName, type CoreCommands, type CoreEvents, type FlowNavigate } from "../bridge";

export type FlowName = CoreEvents["flow_state"]["flow"];

type FlowCommand<F extends FlowName> = Extract<CommandName, `${F}_${string}`>;
/** The steps a view may send: the flow's commands without their prefix. */
export type FlowStep<F extends FlowName> = FlowCommand<F> extends `${F}_${infer S}` ? S : never;
type StepCommand<F extends FlowName, S extends FlowStep<F>> = Extract<`${F}_${S}`, CommandName>;
type StepArgs<F extends FlowName, S extends FlowStep<F>> =
  CoreCommands[StepCommand<F, S>]["args"] extends Record<string, never> ? [] : [CoreCommands[StepCommand<F, S>]["args"]];
type FlowStates = { [E in CoreEvents["flow_state"] as E["flow"]]: E["state"] };
/** The state the core shows of a flow. */
export type FlowState<F extends FlowName> = FlowStates[F];

interface FlowReply<F extends FlowName> {
  state: FlowState<F>;
  navigate: FlowNavigate;
}

/** Steps refused because another one still runs: the pushed state tells the rest. */
const FLOW_BUSY = "FLOW_BUSY";
/** A desktop program built without the flows answers this. */
const UNKNOWN_COMMAND = "UNKNOWN_COMMAND";

export interface FlowHandle<F extends FlowName> {
  state: FlowState<F> | null;
  /** A step sent and not yet answered. */
  pending: boolean;
  /** The core does not offer this flow. */
  unsupported: boolean;
  /** Sends one step; its reply replaces the state and may navigate. */
  send: <S extends FlowStep<F>>(step: S, ...args: StepArgs<F, S>) => Promise<void>;
}

function call<F extends FlowName>(flow: F, step: string, args?: object): Promise<FlowReply<F>> {
  const command = `${flow}_${step}` as CommandName;
  return (invoke as unknown as (c: CommandName, a?: object) => Promise<FlowReply<F>>)(command, args);
}

export function useFlow<F extends FlowName>(flow: F, onNavigate: (to: Exclude<FlowNavigate, null>) => void): FlowHandle<F> {
  const [state, setState] = useState<FlowState<F> | null>(null);
  const [pending, setPending] = useState(false);
  const [unsupported, setUnsupported] = useState(false);
  const mounted = useRef(false);
  const entered = useRef(false);
  const navigateRef = useRef(onNavigate);
  navigateRef.current = onNavigate;

  const run = useCallback(
    async (step: string, args?: object) => {
      setPending(true);
      try {
        const reply = await call(flow, step, args);
        if (mounted.current) setState(() => reply.state);
        if (reply.navigate) navigateRef.current(reply.navigate);
      } catch (error) {
        if (error instanceof BridgeError && error.code === FLOW_BUSY) return;
        if (error instanceof BridgeError && error.code === UNKNOWN_COMMAND) {
          if (mounted.current) setUnsupported(true);
          return;
        }
        console.error(`[${flow}] ${step} failed`, error);
      } finally {
        if (mounted.current) setPending(false);
      }
    },
    [flow],
  );

  useEffect(() => {
    mounted.current = true;
    const off = listen("flow_state", (event) => {
      if (event?.flow === flow && mounted.current) setState(() => event.state as FlowState<F>);
    });
    if (!entered.current) {
      entered.current = true;
      void run("enter");
    }
    const leave = (COMMAND_NAMES as readonly string[]).includes(`${flow}_leave`);
    return () => {
      off();
      mounted.current = false;
      if (leave) {
        // The next appearance enters afresh.
        entered.current = false;
        void call(flow, "leave").catch(() => {});
      }
    };
  }, [flow, run]);

  const send = useCallback((step: string, args?: object) => run(step, args), [run]) as FlowHandle<F>["send"];
  return { state, pending, unsupported, send };
}
