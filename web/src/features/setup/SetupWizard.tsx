import { errorText } from "../../flows/flow_text";
import { useFlow } from "../../flows/use_flow";
import { useT } from "../../i18n/I18nProvider";
import { CardScreen, Wordmark } from "../../kit";
import { navigate } from "../../state/nav_store";
import { useAuthStore } from "../../state/session_store";
import { LoginForm } from "./LoginForm";
import { MasterPasswordStep } from "./MasterPasswordStep";
import { RecoveryKeyStep } from "./RecoveryKeyStep";
import { RepoInitStep } from "./RepoInitStep";
import "./setup.css";

/**
 * The first-run wizard: sign-in, master password, recovery key, repository.
 * The core's setup flow decides every step; the wizard draws its state and
 * follows its navigation ("dashboard": the root view shows the unlock view or
 * the frame, whichever the vault calls for).
 */
export function SetupWizard() {
  const flow = useFlow("setup", (to) => navigate(to));
  const { state, unsupported, send } = flow;
  const t = useT();
  const signedIn = useAuthStore((s) => s.isAuthenticated);

  // Every step after the sign-in needs a session: without one (signed out
  // elsewhere, or a 401) the sign-in form stands in, and the core's state
  // after the next sign-in decides where the wizard goes on.
  if (!state || state.screen === "login" || !signedIn) {
    return (
      <LoginForm
        notice={errorText(t, state?.loginError)}
        afterSignIn={() => (unsupported ? navigate("dashboard") : send("after_login"))}
      />
    );
  }
  switch (state.screen) {
    case "masterPassword":
      return <MasterPasswordStep flow={flow} state={state} />;
    case "recoveryKey":
      return <RecoveryKeyStep flow={flow} state={state} />;
    case "repoInit":
      return <RepoInitStep flow={flow} state={state} />;
    default:
      return (
        <CardScreen testId="setup-done">
          <Wordmark size="xl" />
        </CardScreen>
      );
  }
}
