// Reads and changes of backup jobs. Every key begins with "backup-jobs", so a
// change marks the list, the detail and the dashboard's reads stale at once.
import { keepPreviousData, useInfiniteQuery, useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { invoke, type JobForm } from "../../bridge";
import { useAuthStore } from "../../state/session_store";

export interface JobFilters {
  search: string;
  type: string;
  status: string;
  tag: string;
}

export const EMPTY_FILTERS: JobFilters = { search: "", type: "", status: "", tag: "" };

export const jobKeys = {
  all: ["backup-jobs"] as const,
  list: (filters: JobFilters) => [...jobKeys.all, "list", filters] as const,
  detail: (id: string) => [...jobKeys.all, "detail", id] as const,
  runs: (id: string) => [...jobKeys.all, "runs", id] as const,
  editForm: (id: string) => [...jobKeys.all, "edit-form", id] as const,
  catalogue: () => ["backup-jobs-wizard", "catalogue"] as const,
};

function useSignedIn(): boolean {
  return useAuthStore((s) => s.isAuthenticated);
}

/** The zone the page shows dates in; the core places the grid's days in it. */
function displayTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? "";
  } catch {
    return "";
  }
}

export function useJobList(filters: JobFilters) {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: jobKeys.list(filters),
    queryFn: () => {
      const args: { search?: string; type?: string; status?: string; tag?: string } = {};
      for (const key of ["search", "type", "status", "tag"] as const) if (filters[key]) args[key] = filters[key];
      return invoke("jobs_list", args);
    },
    enabled: signedIn,
    // The table stays while the next filter's rows arrive.
    placeholderData: keepPreviousData,
  });
}

export function useJobDetail(id: string | null) {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: jobKeys.detail(id ?? ""),
    queryFn: () => invoke("jobs_detail", { id: id ?? "", timeZone: displayTimeZone() }),
    enabled: signedIn && !!id,
  });
}

/** The runs after the detail's first page, read page by page ("show all"). */
export function useMoreRuns(id: string, from: number, enabled: boolean) {
  return useInfiniteQuery({
    queryKey: [...jobKeys.runs(id), from],
    queryFn: ({ pageParam }) => invoke("jobs_runs", { id, offset: pageParam }),
    initialPageParam: from,
    getNextPageParam: (last) => {
      const next = last.offset + last.entries.length;
      return last.entries.length > 0 && next < last.total ? next : undefined;
    },
    enabled,
  });
}

export function useWizardCatalogue() {
  return useQuery({ queryKey: jobKeys.catalogue(), queryFn: () => invoke("jobs_wizard_catalogue"), staleTime: Infinity });
}

export function useEditForm(id: string | null) {
  return useQuery({
    queryKey: jobKeys.editForm(id ?? ""),
    queryFn: () => invoke("jobs_edit_form", { id: id ?? "" }),
    enabled: !!id,
    staleTime: 0,
    gcTime: 0,
  });
}

/** The wizard's rules, asked of the core (they hold no state). */
export const wizardRules = {
  choose: (form: JobForm, type: string, hint?: string) =>
    invoke("jobs_wizard_choose", hint ? { form, type, hint } : { form, type }),
  source: (type: string, fields: Record<string, string>) => invoke("jobs_wizard_source", { type, fields }),
};

function useJobChange<A>(change: (args: A) => Promise<unknown>) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: change,
    onSuccess: () => client.invalidateQueries({ queryKey: jobKeys.all }),
  });
}

export function useSaveJob() {
  return useJobChange(({ id, form }: { id: string | null; form: JobForm }) =>
    id ? invoke("jobs_update", { id, form }) : invoke("jobs_create", { form }),
  );
}

export function useDeleteJob() {
  return useJobChange((id: string) => invoke("jobs_delete", { id }));
}

export function useJobAction() {
  return useJobChange(({ id, action }: { id: string; action: "pause" | "resume" | "run" | "dryRun" }) => {
    if (action === "pause") return invoke("jobs_pause", { id });
    if (action === "resume") return invoke("jobs_resume", { id });
    return invoke("jobs_run", { id, dryRun: action === "dryRun" });
  });
}
