// A fake core for the page's unit tests: handlers by command name, unknown
// commands refused as the real router refuses them, events pushed on demand.
// Flows and the browser tests use the real core; this stands in only where a
// unit test cannot have one.
import { BridgeError, type Transport } from "../bridge";

export type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeCore extends Transport {
  /** Pushes an event as the core would. */
  emit(name: string, payload: unknown): void;
  /** Every call made so far, in order. */
  readonly calls: { command: string; args: Record<string, unknown> }[];
}

export function createFakeCore(
  handlers: Record<string, Handler>,
  { reachesShell = true }: { reachesShell?: boolean } = {},
): FakeCore {
  let sink: (name: string, payload: unknown) => void = () => {};
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  return {
    kind: "fake",
    calls,
    reachesShell: () => reachesShell,
    async call(command, args) {
      const a = (args ?? {}) as Record<string, unknown>;
      calls.push({ command, args: a });
      const handler = handlers[command];
      if (!handler) throw new BridgeError("UNKNOWN_COMMAND", `Bilinmeyen komut: ${command}`);
      return (await handler(a)) ?? null;
    },
    subscribe(next) {
      sink = next;
    },
    emit(name, payload) {
      sink(name, payload);
    },
  };
}
