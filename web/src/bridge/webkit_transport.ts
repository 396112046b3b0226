import { BridgeError, BRIDGE_UNAVAILABLE, settle } from "./errors";
import type { Transport } from "./transport";

interface WebKitHandler {
  postMessage(message: string): void;
}

export interface ZelvoraBridgeGlobal {
  resolve(id: number, response: unknown): void;
  event(name: unknown, payload: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { zelvora?: WebKitHandler } };
    __zelvoraBridge?: ZelvoraBridgeGlobal;
  }
}

export function webkitHandler(): WebKitHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.zelvora;
}

/**
 * The window's transport: calls go out as script messages, and the core
 * answers by evaluating window.__zelvoraBridge.resolve / .event.
 */
export function createWebKitTransport(handler: WebKitHandler): Transport {
  let nextId = 1;
  const pending = new Map<number, { resolve(v: unknown): void; reject(e: unknown): void }>();
  let sink: (name: string, payload: unknown) => void = () => {};

  window.__zelvoraBridge = {
    resolve(id, response) {
      const waiter = pending.get(id);
      if (!waiter) return;
      pending.delete(id);
      try {
        waiter.resolve(settle(response));
      } catch (error) {
        waiter.reject(error);
      }
    },
    event(name, payload) {
      if (typeof name === "string") sink(name, payload);
    },
  };

  return {
    kind: "webkit",
    call(command, args) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          handler.postMessage(JSON.stringify({ id, command, args: args ?? {} }));
        } catch (error) {
          pending.delete(id);
          reject(new BridgeError(BRIDGE_UNAVAILABLE, String(error)));
        }
      });
    },
    subscribe(next) {
      sink = next;
    },
    reachesShell: () => true,
  };
}
