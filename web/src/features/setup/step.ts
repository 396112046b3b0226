// What every step of the wizard is given: the flow (to send its step) and the state it draws.
import type { FlowHandle, FlowState } from "../../flows/use_flow";

export interface StepProps {
  flow: FlowHandle<"setup">;
  state: FlowState<"setup">;
}

/** A form's submit without the page reload; runs the step. */
export function onSubmitted(run: () => void) {
  return (event: { preventDefault(): void }) => {
    event.preventDefault();
    run();
  };
}
