// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { navigate, useNavStore } from "./nav_store";

describe("navigation", () => {
  beforeEach(() => useNavStore.setState({ route: "setup", selectedJobId: null }));

  it("starts at setup with no job", () => {
    expect(useNavStore.getState()).toEqual(expect.objectContaining({ route: "setup", selectedJobId: null }));
  });

  it.each([
    ["job-detail with an id keeps it", "job-detail", { jobId: "job_1" }, "job_1"],
    ["job-detail without an id leaves it empty", "job-detail", undefined, null],
    ["another route empties it even when given an id", "jobs", { jobId: "job_1" }, null],
    ["the dashboard empties it", "dashboard", undefined, null],
  ] as const)("%s", (_name, route, options, expected) => {
    useNavStore.setState({ selectedJobId: "job_previous" });
    navigate(route, options);
    expect(useNavStore.getState()).toEqual(expect.objectContaining({ route, selectedJobId: expected }));
  });
});
