import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { useState, type ReactNode } from "react";
import { I18nProvider } from "../i18n/I18nProvider";
import type { LocaleStore } from "../i18n/locale_store";
import { createQueryClient } from "./query_client";

/** The query cache outermost, so a language change keeps cached results. */
export function Providers({ children, client, localeStore }: { children: ReactNode; client?: QueryClient; localeStore?: LocaleStore }) {
  const [queryClient] = useState(() => client ?? createQueryClient());
  return (
    <QueryClientProvider client={queryClient}>
      <I18nProvider store={localeStore}>{children}</I18nProvider>
    </QueryClientProvider>
  );
}
