import { afterEach, describe, expect, it } from "vitest";
import { createHttpTransport, takeLaunchToken } from "./http_transport";

const encoder = new TextEncoder();

/** A response body delivered in the given byte pieces. */
function streamOf(pieces: Uint8Array[]): ReadableStream<Uint8Array> {
  return new ReadableStream({
    start(controller) {
      for (const piece of pieces) controller.enqueue(piece);
      controller.close();
    },
  });
}

describe("browser-mode transport", () => {
  it("sends the token in a header on calls and on the event stream, and reads events split anywhere", async () => {
    const requests: { url: string; init: RequestInit }[] = [];
    const bytes = encoder.encode(
      ': keepalive\n\nevent: session_changed\ndata: {"user":"ş"}\n\nevent: other\ndata: 1\n\nevent: vault_changed\r\ndata: {"unlocked":true}\r\n\r\n',
    );
    // Cut inside the two-byte "ş" and inside a line ending.
    const cut1 = bytes.indexOf(0xc5) + 1;
    const cut2 = bytes.lastIndexOf(0x0d);
    const replies = [
      new Response(streamOf([bytes.slice(0, cut1), bytes.slice(cut1, cut2), bytes.slice(cut2)]), { status: 200 }),
      new Response("Forbidden", { status: 403 }),
    ];
    let retries = 0;
    let retry: (() => void) | null = null;
    const transport = createHttpTransport(["session_changed", "vault_changed"], "T0K", {
      fetch: async (url, init) => {
        requests.push({ url: String(url), init: init ?? {} });
        return String(url).endsWith("/invoke") ? new Response('{"ok":true,"value":7}') : replies.shift()!;
      },
      later: (again) => {
        retries += 1;
        retry = again;
      },
    });
    expect(await transport.call("session_state", {})).toBe(7);

    const heard: [string, unknown][] = [];
    transport.subscribe((name, payload) => heard.push([name, payload]));
    await expect.poll(() => retries).toBe(1); // the stream ended: reconnect
    expect(heard).toEqual([
      ["session_changed", { user: "ş" }],
      ["vault_changed", { unlocked: true }],
    ]);
    retry!();
    await expect.poll(() => requests.length).toBe(3);
    await new Promise((settled) => setTimeout(settled)); // every pending step of that connection has run
    expect(retries).toBe(1); // refused: the token is another launch's, asking again will not help

    for (const { init } of requests) {
      expect(new Headers(init.headers).get("X-Zelvora-Token")).toBe("T0K");
      expect(init.credentials).toBe("omit");
    }
    expect(new Headers(requests[0].init.headers).get("Content-Type")).toBe("application/json");
  });
});

describe("takeLaunchToken", () => {
  afterEach(() => window.sessionStorage.clear());

  it("takes the token out of the address and keeps it for the tab's reloads", () => {
    window.history.replaceState(null, "", "/?token=abc&x=1#here");
    expect(takeLaunchToken()).toBe("abc");
    expect(window.location.search).toBe("?x=1");
    expect(window.location.hash).toBe("#here");
    window.history.replaceState(null, "", "/"); // a reload: the address has no token
    expect(takeLaunchToken()).toBe("abc");
    window.sessionStorage.clear();
    expect(takeLaunchToken()).toBeNull();
  });
});
