// The page's side of the bridge to the desktop core: `invoke` a command and
// get a promise, `listen` to the core's events. Runs on the page's thread.
//
// Only a feature's queries.ts, the flow hook (flows/), the plug-in wrappers
// (platform/), the stores (state/) and the app's start-up (app/) call
// `invoke`; components never do (a page test keeps it so).
import { EVENT_NAMES, type CommandName, type CoreCommands, type CoreEvents, type EventName } from "./contract.gen";
import { createHttpTransport, takeLaunchToken } from "./http_transport";
import type { Transport } from "./transport";
import { createWebKitTransport, webkitHandler } from "./webkit_transport";

export { BridgeError, isErrorKind } from "./errors";
export type * from "./contract.gen";
export { COMMAND_NAMES, EVENT_NAMES } from "./contract.gen";
export type { Transport } from "./transport";

/** Plug-in operations: "plugin:<plugin>|<operation>". */
export type PluginCommand = `plugin:${string}|${string}`;

/** The arguments of a command: none when its args are empty. */
export type ArgsOf<C extends CommandName> = CoreCommands[C]["args"] extends Record<string, never> ? [] : [CoreCommands[C]["args"]];
export type ResultOf<C extends CommandName> = CoreCommands[C]["result"];

let transport: Transport | null = null;
const listeners = new Map<string, Set<(payload: unknown) => void>>();

function dispatch(name: string, payload: unknown): void {
  for (const handler of [...(listeners.get(name) ?? [])]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(`[bridge] listener of ${name} failed`, error);
    }
  }
}

/** Uses the given transport from now on (the tests' fake core). */
export function setTransport(next: Transport): void {
  transport = next;
  next.subscribe(dispatch);
}

/** The WebKit transport inside the window, else browser mode over HTTP. */
export function initBridge(): Transport {
  if (transport) return transport;
  const handler = webkitHandler();
  setTransport(handler ? createWebKitTransport(handler) : createHttpTransport(EVENT_NAMES, takeLaunchToken()));
  return transport!;
}

/** True when a desktop program carries the calls (its window or browser mode). */
export function bridgeReachesShell(): boolean {
  return initBridge().reachesShell();
}

export function invoke<C extends CommandName>(command: C, ...args: ArgsOf<C>): Promise<ResultOf<C>>;
export function invoke(command: PluginCommand, args?: Record<string, unknown>): Promise<unknown>;
export function invoke(command: string, args?: unknown): Promise<unknown> {
  return initBridge().call(command, args ?? {});
}

/** Calls the handler for every event of that name; gives the unlisten function. */
export function listen<E extends EventName>(name: E, handler: (payload: CoreEvents[E]) => void): () => void {
  initBridge();
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  const h = handler as (payload: unknown) => void;
  set.add(h);
  return () => {
    set.delete(h);
  };
}
