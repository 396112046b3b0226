// Reads of restore requests. Query keys come from the factory below, so a
// mutation (accepting or rejecting a request) invalidates exactly them.

export const restoreRequestKeys = {
  all: ["restore-requests"] as const,
  pendingCount: () => [...restoreRequestKeys.all, "pending-count"] as const,
};

/**
 * Pending restore requests of the signed-in account, for the navigation
 * badge. The core offers no restore-request command yet; until it does there
 * is none to count.
 */
export function useRestoreRequestsPendingCount(): number {
  return 0;
}
