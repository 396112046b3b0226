import { BridgeError } from "./errors";
import type { Transport } from "./transport";

export type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface MemoryTransport extends Transport {
  /** Whether the page should behave as inside the desktop shell. */
  readonly shellRuntime: boolean;
  /** Pushes an event as the core would. */
  emit(name: string, payload: unknown): void;
  /** Every call made so far, in order. */
  readonly calls: { command: string; args: Record<string, unknown> }[];
}

/**
 * A core that lives in the page: handlers by command name, unknown commands
 * refused as the real router does. Serves the page's unit tests and
 * `vite dev` without a desktop program.
 */
export function createMemoryTransport(
  handlers: Record<string, Handler>,
  { shellRuntime = true }: { shellRuntime?: boolean } = {},
): MemoryTransport {
  let sink: (name: string, payload: unknown) => void = () => {};
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  return {
    kind: "memory",
    shellRuntime,
    calls,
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
