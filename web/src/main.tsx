import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { Providers } from "./app/Providers";
import { initBridge, invoke, setTransport } from "./bridge";
import { createDevCore } from "./bridge/dev_core";
import { followCore, useAuthStore, useVaultStore } from "./session/session_store";
import "./kit/theme.css";

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error("#root element bulunamadı");

if (import.meta.env.DEV && import.meta.env.VITE_DEV_CORE === "1") setTransport(createDevCore());
initBridge();
followCore();
// The core may outlive a reload of the page in browser mode: start from its state.
invoke("session_state").then((s) => useAuthStore.getState().setSession(s), () => {});
invoke("vault_state").then((v) => useVaultStore.getState().setVault(v), () => {});

createRoot(rootElement).render(
  <StrictMode>
    <Providers>
      <App />
    </Providers>
  </StrictMode>,
);
