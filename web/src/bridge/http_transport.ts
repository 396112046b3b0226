import { BridgeError, BRIDGE_UNAVAILABLE, settle } from "./errors";
import type { Transport } from "./transport";

const TOKEN_HEADER = "X-Zelvora-Token";
// Session storage is per tab and per origin, and an origin includes the port:
// no other server on this machine sees it (a cookie would reach them all).
const TOKEN_KEY = "zelvora.launchToken";
const RECONNECT_MS = 1000;

/** What the transport needs from the browser; tests give their own. */
export interface HttpDeps {
  fetch: typeof fetch;
  /** Runs `retry` later (the event stream's reconnect). */
  later: (retry: () => void) => void;
}

const browserDeps = (): HttpDeps => ({
  fetch: (...args) => fetch(...args),
  later: (retry) => setTimeout(retry, RECONNECT_MS),
});

/**
 * Browser mode: the desktop program serves the page over loopback and
 * carries calls as POST /__bridge/invoke and events as a server-sent event
 * stream from /__bridge/events. Both carry the launch token in a header, the
 * only way the bridge accepts it; the page reads events with fetch because
 * EventSource cannot send a header.
 */
export function createHttpTransport(eventNames: readonly string[], token: string | null, deps: HttpDeps = browserDeps()): Transport {
  const headers = (extra: Record<string, string> = {}): Record<string, string> => (token ? { ...extra, [TOKEN_HEADER]: token } : extra);
  return {
    kind: "http",
    async call(command, args) {
      let reply: Response;
      try {
        reply = await deps.fetch("/__bridge/invoke", {
          method: "POST",
          headers: headers({ "Content-Type": "application/json" }),
          credentials: "omit",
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
      if (!token) return;
      const wanted = new Set(eventNames);
      const connect = async (): Promise<void> => {
        let retry = true;
        try {
          const reply = await deps.fetch("/__bridge/events", { headers: headers({ Accept: "text/event-stream" }), credentials: "omit", cache: "no-store" });
          // A refusal will not change by asking again (another launch's token).
          if (reply.status === 403) retry = false;
          if (reply.ok && reply.body) {
            await readEvents(reply.body, (name, payload) => {
              if (wanted.has(name)) sink(name, payload);
            });
          }
        } catch {
          /* the core went away or restarted: reconnect below */
        }
        if (retry) deps.later(() => void connect());
      };
      void connect();
    },
    // The launch token in the address, or a tab that held one before a reload.
    reachesShell: () => token !== null,
  };
}

/** Reads a server-sent event stream to its end, delivering each event whose data is JSON. */
export async function readEvents(body: ReadableStream<Uint8Array>, deliver: (name: string, payload: unknown) => void): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let pending = "";
  for (;;) {
    const { done, value } = await reader.read();
    pending += done ? decoder.decode() : decoder.decode(value, { stream: true });
    pending = pending.replace(/\r\n?/g, "\n");
    let end: number;
    while ((end = pending.indexOf("\n\n")) >= 0) {
      const block = pending.slice(0, end);
      pending = pending.slice(end + 2);
      let name = "message";
      const data: string[] = [];
      for (const line of block.split("\n")) {
        if (line.startsWith("event:")) name = line.slice(6).trim();
        else if (line.startsWith("data:")) data.push(line.slice(5).replace(/^ /, ""));
      }
      if (data.length === 0) continue; // a comment (keep-alive)
      try {
        deliver(name, JSON.parse(data.join("\n")));
      } catch {
        /* not JSON: not an event of the core */
      }
    }
    if (done) return;
  }
}

/**
 * Takes the launch token out of the address (so it stays out of history and
 * screenshots) and keeps it for this tab, so that a reload still reaches the
 * core. Gives the token of the address, else the one this tab kept, else null.
 */
export function takeLaunchToken(): string | null {
  if (typeof window === "undefined") return null;
  const url = new URL(window.location.href);
  const token = url.searchParams.get("token");
  if (token) {
    try {
      window.sessionStorage.setItem(TOKEN_KEY, token);
    } catch {
      /* storage blocked: the token in memory serves until a reload */
    }
    url.searchParams.delete("token");
    window.history.replaceState(window.history.state, "", url.pathname + url.search + url.hash);
    return token;
  }
  try {
    return window.sessionStorage.getItem(TOKEN_KEY);
  } catch {
    return null;
  }
}
