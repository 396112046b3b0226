// The setup feature's calls that are not steps of the setup flow: signing in.
import { useMutation } from "@tanstack/react-query";
import { invoke, type CoreCommands } from "../../bridge";
import { useAuthStore } from "../../state/session_store";

export type SignInArgs = CoreCommands["auth_login"]["args"];

/** Signs in through the core (the token stays there) and keeps the page's copy of the session. */
export function useSignIn() {
  return useMutation({
    mutationFn: (args: SignInArgs) => invoke("auth_login", args),
    onSuccess: (session) => useAuthStore.getState().setSession(session),
  });
}
