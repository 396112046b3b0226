/** One way of carrying calls to the core and events back. */
export interface Transport {
  readonly kind: "webkit" | "http" | "fake";
  /** Resolves with the command's value; rejects with a BridgeError. */
  call(command: string, args: unknown): Promise<unknown>;
  /** Starts delivering the core's events to the sink. Called once. */
  subscribe(sink: (name: string, payload: unknown) => void): void;
  /** Whether a desktop program carries the calls (its window or browser mode). */
  reachesShell(): boolean;
}
