import { Layout } from "../frame/Layout";
import { navigate, useNavigation } from "../nav/nav_store";
import { useAuthStore, useVaultStore } from "../session/session_store";
import { SetupWizard } from "../setup/SetupWizard";
import { AuthBootstrap } from "../unlock/AuthBootstrap";
import { RouteView } from "../views/RouteView";

/** The root view: wizard, unlock view or the frame, first match wins. */
export function App() {
  const { route } = useNavigation();
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  const hasMasterKey = useVaultStore((s) => s.hasMasterKey);

  if (!isAuthenticated || route === "setup") return <SetupWizard />;
  if (!hasMasterKey) return <AuthBootstrap onUnlocked={() => navigate("dashboard")} />;
  return (
    <Layout>
      <RouteView route={route} />
    </Layout>
  );
}
