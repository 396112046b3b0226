import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { followCore, loadFromCore } from "./app/core_events";
import { Providers } from "./app/Providers";
import { createQueryClient } from "./app/query_client";
import { initBridge } from "./bridge";
import "./kit/theme.css";

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error("#root element bulunamadı");

const queryClient = createQueryClient();
initBridge();
followCore(queryClient);
loadFromCore();

createRoot(rootElement).render(
  <StrictMode>
    <Providers client={queryClient}>
      <App />
    </Providers>
  </StrictMode>,
);
