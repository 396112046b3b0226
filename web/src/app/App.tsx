import { HelpView } from "../features/help/HelpView";
import { SetupWizard } from "../features/setup/SetupWizard";
import { AuthBootstrap } from "../features/unlock/AuthBootstrap";
import { UpdateBanner } from "../features/updates/UpdateBanner";
import { Layout } from "../frame/Layout";
import { navigate, useNavigation } from "../state/nav_store";
import { useAuthStore, useVaultStore } from "../state/session_store";
import { NAV_ITEMS, RouteView } from "./routes";

/** The root view: wizard, unlock view or the frame, first match wins. */
export function App() {
  const { route } = useNavigation();
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  const hasMasterKey = useVaultStore((s) => s.hasMasterKey);

  if (!isAuthenticated || route === "setup") return <SetupWizard />;
  if (!hasMasterKey) return <AuthBootstrap onUnlocked={() => navigate("dashboard")} />;
  return (
    <Layout nav={NAV_ITEMS} help={<HelpView />} strip={<UpdateBanner />}>
      <RouteView route={route} />
    </Layout>
  );
}
