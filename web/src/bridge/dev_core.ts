// A core inside the page for `VITE_DEV_CORE=1 npm run dev`: lets the views be
// worked on without the desktop program. Never part of a built page. The
// vault opens through the setup and unlock flows of dev_flows.ts.
import { BridgeError } from "./errors";
import { createMemoryTransport, type MemoryTransport } from "./memory_transport";
import type { SessionState } from "./commands";
import { createDevFlows } from "./dev_flows";

const SIGNED_OUT: SessionState = { isAuthenticated: false, user: null, account: null };

export function createDevCore(): MemoryTransport {
  let session = SIGNED_OUT;
  const held = { hasMasterKey: false, repoInitialized: localStorage.getItem("dev-repo") === "1" };
  const vault = () => ({ ...held, configFile: null });
  const store = new Map<string, Record<string, unknown>>();
  const file = (name: unknown) => {
    const key = String(name);
    if (!store.has(key)) store.set(key, JSON.parse(localStorage.getItem(`dev-store:${key}`) ?? "{}"));
    return store.get(key)!;
  };
  const core: MemoryTransport = createMemoryTransport({
    session_state: () => session,
    vault_state: vault,
    auth_login: (args) => {
      // demo@zelvora.test / demo-parola, two-factor code 123456
      if (args.email !== "demo@zelvora.test" || args.password !== "demo-parola") {
        throw new BridgeError("AUTH_INVALID_CREDENTIALS", "E-posta adresi veya parola hatalı.", { status: 401 });
      }
      if (args.totp_code !== "123456") throw new BridgeError("AUTH_2FA_REQUIRED", "İki faktörlü doğrulama kodu gerekli.", { status: 401 });
      session = {
        isAuthenticated: true,
        user: { id: "usr_01HZX3J5K6M7N8P9Q0R1S2T3V4", email: "demo@zelvora.test", name: "Demo", role: "owner", totp_enabled: true },
        account: { id: "acc_01HZX3J5K6M7N8P9Q0R1S2T3V4", account_type: "accountant", display_name: "Demo SMMM", density_mode: "comfort", locale: "tr" },
      };
      core.emit("session_changed", session);
      core.emit("vault_changed", vault());
      return session;
    },
    auth_logout: () => {
      session = SIGNED_OUT;
      held.hasMasterKey = false;
      core.emit("session_changed", session);
      core.emit("vault_changed", vault());
      return null;
    },
    "plugin:store|load": (a) => file(a.name),
    "plugin:store|get": (a) => file(a.name)[String(a.key)] ?? null,
    "plugin:store|set": (a) => {
      file(a.name)[String(a.key)] = a.value;
      localStorage.setItem(`dev-store:${String(a.name)}`, JSON.stringify(file(a.name)));
    },
    "plugin:store|delete": (a) => {
      delete file(a.name)[String(a.key)];
      localStorage.setItem(`dev-store:${String(a.name)}`, JSON.stringify(file(a.name)));
    },
    ...createDevFlows({
      signedIn: () => session.isAuthenticated,
      vault: held,
      vaultChanged: () => {
        localStorage.setItem("dev-repo", held.repoInitialized ? "1" : "0");
        core.emit("vault_changed", vault());
      },
      emit: (name, payload) => core.emit(name, payload),
    }),
  });
  return core;
}
