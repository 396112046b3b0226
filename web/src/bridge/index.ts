// The page's side of the bridge to the desktop core: `invoke` a command and
// get a promise, `listen` to the core's events. Runs on the page's thread.
import { EVENT_NAMES, type CommandName, type CoreCommands, type CoreEvents, type EventName, type PluginCommand } from "./commands";
import { createHttpTransport, rememberedBrowserMode, takeLaunchToken } from "./http_transport";
import type { MemoryTransport } from "./memory_transport";
import type { Transport } from "./transport";
import { createWebKitTransport, webkitHandler } from "./webkit_transport";

export { BridgeError } from "./errors";
export type * from "./commands";

let transport: Transport | null = null;
let launchToken: string | null = null;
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

/** Uses the given transport from now on (tests, `vite dev`). */
export function setTransport(next: Transport): void {
  transport = next;
  next.subscribe(dispatch);
}

/** The WebKit transport inside the window, else browser mode over HTTP. */
export function initBridge(): Transport {
  if (transport) return transport;
  const handler = webkitHandler();
  if (handler) {
    setTransport(createWebKitTransport(handler));
  } else {
    launchToken = takeLaunchToken();
    setTransport(createHttpTransport(EVENT_NAMES, launchToken));
  }
  return transport!;
}

/** True when a desktop program carries the calls (its window or browser mode). */
export function bridgeReachesShell(): boolean {
  const t = initBridge();
  if (t.kind === "webkit") return true;
  if (t.kind === "http") return launchToken !== null || rememberedBrowserMode();
  return (t as MemoryTransport).shellRuntime === true;
}

export function invoke<C extends CommandName>(
  command: C,
  ...args: CoreCommands[C]["args"] extends Record<string, never> ? [] : [CoreCommands[C]["args"]]
): Promise<CoreCommands[C]["result"]>;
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
