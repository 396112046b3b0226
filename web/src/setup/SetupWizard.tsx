import { navigate } from "../nav/nav_store";
import { LoginForm } from "./LoginForm";

/**
 * The first-run wizard. Its sign-in stage is here; after a sign-in it hands
 * over to the root view, which shows the unlock view while the vault is
 * empty. The master-password, recovery-key and repository stages follow.
 */
export function SetupWizard() {
  return <LoginForm afterSignIn={() => navigate("dashboard")} />;
}
