import { BridgeError, BRIDGE_UNAVAILABLE, settle } from "./errors";
import type { Transport } from "./transport";

const TOKEN_HEADER = "X-Zelvora-Token";
const BROWSER_MODE_FLAG = "zelvora.browserMode";

/**
 * Browser mode: the desktop program serves the page over loopback and
 * carries calls as POST /__bridge/invoke and events as server-sent events
 * from /__bridge/events. The launch token arrives in the address once; the
 * server also sets it as an HttpOnly cookie, which carries it afterwards.
 */
export function createHttpTransport(eventNames: readonly string[], token: string | null): Transport {
  return {
    kind: "http",
    async call(command, args) {
      const headers: Record<string, string> = { "Content-Type": "application/json" };
      if (token) headers[TOKEN_HEADER] = token;
      let reply: Response;
      try {
        reply = await fetch("/__bridge/invoke", {
          method: "POST",
          headers,
          credentials: "same-origin",
          body: JSON.stringify({ command, args: args ?? {} }),
        });
      } catch (error) {
        throw new BridgeError(BRIDGE_UNAVAILABLE, `Masaüstü çekirdeğine ulaşılamadı (${String(error)})`);
      }
      if (!reply.ok) {
        throw new BridgeError(BRIDGE_UNAVAILABLE, `Masaüstü çekirdeği HTTP ${reply.status} ile yanıt verdi`);
      }
      return settle(await reply.text());
    },
    subscribe(sink) {
      if (typeof EventSource === "undefined") return;
      const url = token ? `/__bridge/events?token=${encodeURIComponent(token)}` : "/__bridge/events";
      const source = new EventSource(url);
      const deliver = (name: string) => (event: MessageEvent) => {
        let payload: unknown = null;
        try {
          payload = JSON.parse(String(event.data));
        } catch {
          return;
        }
        sink(name, payload);
      };
      for (const name of eventNames) source.addEventListener(name, deliver(name) as EventListener);
    },
    // The launch token in the address, or a tab that held one before a reload.
    reachesShell: () => token !== null || rememberedBrowserMode(),
  };
}

/**
 * Takes the launch token out of the address (so it stays out of history and
 * screenshots) and remembers for this tab that the page runs in browser mode.
 * Gives the token when the address carried one.
 */
export function takeLaunchToken(): string | null {
  if (typeof window === "undefined") return null;
  const url = new URL(window.location.href);
  const token = url.searchParams.get("token");
  if (token) {
    try {
      window.sessionStorage.setItem(BROWSER_MODE_FLAG, "1");
    } catch {
      /* storage blocked: the token in memory still marks browser mode */
    }
    url.searchParams.delete("token");
    window.history.replaceState(window.history.state, "", url.pathname + url.search + url.hash);
  }
  return token;
}

export function rememberedBrowserMode(): boolean {
  try {
    return window.sessionStorage.getItem(BROWSER_MODE_FLAG) === "1";
  } catch {
    return false;
  }
}
