import { afterEach, describe, expect, it } from "vitest";
import { BridgeError, settle } from "./errors";
import { createWebKitTransport } from "./webkit_transport";

describe("responses", () => {
  it.each([
    ["value object", { ok: true, value: { a: 1 } }, { a: 1 }],
    ["value as JSON text", '{"ok":true,"value":3}', 3],
    ["missing value is null", { ok: true }, null],
  ])("%s", (_name, raw, expected) => {
    expect(settle(raw)).toEqual(expected);
  });

  it.each([
    ["with its kind", { code: "AUTH_INVALID_CREDENTIALS", message: "hatalı", details: { status: 401 }, kind: "service" }, "service"],
    ["a network failure", { code: "NETWORK_ERROR", message: "bağlanılamadı", details: null, kind: "network" }, "network"],
    ["without a kind, as local", { code: "PERMISSION_DENIED", message: "izin yok", details: { path: "/x" } }, "local"],
    ["with an unknown kind, as local", { code: "X", message: "x", details: null, kind: "cosmic" }, "local"],
  ])("turns an error response into a BridgeError %s", (_name, error, kind) => {
    expect(() => settle({ ok: false, error })).toThrow(
      expect.objectContaining({ code: error.code, message: error.message, details: error.details, kind }),
    );
  });

  it.each([
    ["text that is not JSON", "<html>"],
    ["no ok member", { value: 1 }],
    ["null", null],
    ["an error without a code", { ok: false, error: { message: "x" } }],
  ])("rejects a malformed response: %s", (_name, raw) => {
    expect(() => settle(raw)).toThrow(expect.objectContaining({ code: "BRIDGE_RESPONSE_INVALID" }));
  });
});

describe("WebKit transport", () => {
  afterEach(() => {
    delete window.__zelvoraBridge;
  });

  it("posts {id, command, args} and settles each call by its id, in any order", async () => {
    const posted: { id: number; command: string; args: unknown }[] = [];
    const transport = createWebKitTransport({ postMessage: (m) => posted.push(JSON.parse(m)) });
    const first = transport.call("session_state", {});
    const second = transport.call("plugin:fs|read_file", { path: "/x" });
    expect(posted).toEqual([
      { id: 1, command: "session_state", args: {} },
      { id: 2, command: "plugin:fs|read_file", args: { path: "/x" } },
    ]);
    window.__zelvoraBridge!.resolve(2, { ok: false, error: { code: "PERMISSION_DENIED", message: "reddedildi", details: null } });
    window.__zelvoraBridge!.resolve(1, '{"ok":true,"value":{"isAuthenticated":false}}');
    window.__zelvoraBridge!.resolve(1, { ok: true, value: "late duplicate is ignored" });
    await expect(first).resolves.toEqual({ isAuthenticated: false });
    await expect(second).rejects.toBeInstanceOf(BridgeError);
  });

  it("delivers pushed events by name", () => {
    const transport = createWebKitTransport({ postMessage: () => {} });
    const seen: unknown[] = [];
    transport.subscribe((name, payload) => seen.push([name, payload]));
    window.__zelvoraBridge!.event("vault_changed", { hasMasterKey: false });
    expect(seen).toEqual([["vault_changed", { hasMasterKey: false }]]);
  });
});
