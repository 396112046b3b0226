/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";

// Development runs the page against the real core: start
//   zelvora-desktop --serve-ui 127.0.0.1:0
// and give its printed address to the development server:
//   ZELVORA_CORE="http://127.0.0.1:PORT/?token=…" npm run dev
// The bridge's paths are proxied to that core with its launch token, so the
// page behaves as in browser mode (see README.md).
const DEV_PORT = 1420;
const core = process.env.ZELVORA_CORE ? new URL(process.env.ZELVORA_CORE) : null;
const token = core?.searchParams.get("token") ?? "";

/** Prints where to open the page: its address with the core's token, which marks browser mode. */
function announceCore(): Plugin {
  return {
    name: "zelvora-core",
    configureServer(server) {
      server.httpServer?.once("listening", () => {
        const page = `http://127.0.0.1:${DEV_PORT}/?token=${token}`;
        server.config.logger.info(core ? `  core: ${core.origin}\n  open: ${page}` : "  no core: set ZELVORA_CORE to the address zelvora-desktop --serve-ui prints");
      });
    },
  };
}

// The built page is embedded into the desktop program: one module script, one
// stylesheet and their source maps under /assets/, everything else from public/.
export default defineConfig({
  plugins: [announceCore()],
  server: {
    host: "127.0.0.1",
    port: DEV_PORT,
    strictPort: true,
    proxy: core
      ? {
          "/__bridge": {
            target: core.origin,
            changeOrigin: true,
            // Every call carries the token, and speaks as the core's own origin:
            // the core refuses a bridge call from any other.
            headers: { "X-Zelvora-Token": token, Origin: core.origin },
          },
        }
      : undefined,
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      onwarn(warning, warn) {
        // React libraries mark modules "use client"; meaningless for a page bundle.
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
