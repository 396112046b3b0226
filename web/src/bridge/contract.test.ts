// @vitest-environment node
// The page's types and docs/bridge.md are written from the bridge contract
// (shell/bridge/commands.json) by scripts/gen_contract.mjs: a command added
// there without regenerating them fails here.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { COMMAND_NAMES, EVENT_NAMES } from "./contract.gen";

const web = resolve(__dirname, "../..");
const contractFile = resolve(web, "../shell/bridge/commands.json");
const contract = JSON.parse(readFileSync(contractFile, "utf8")) as {
  types: Record<string, unknown>;
  commands: Record<string, unknown>;
  events: Record<string, unknown>;
};
const scratch = mkdtempSync(join(tmpdir(), "zelvora-contract-"));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

/** Runs the generator's check, against another contract when one is given. */
function check(other?: object): { ok: boolean; output: string } {
  const args = ["scripts/gen_contract.mjs", "--check"];
  if (other) {
    const file = join(scratch, "commands.json");
    writeFileSync(file, JSON.stringify(other));
    args.push("--contract", file);
  }
  try {
    return { ok: true, output: execFileSync(process.execPath, args, { cwd: web, encoding: "utf8", stdio: "pipe" }) };
  } catch (error) {
    const e = error as { stdout?: string; stderr?: string };
    return { ok: false, output: `${e.stdout ?? ""}${e.stderr ?? ""}` };
  }
}

describe("bridge contract", () => {
  it("has its generated types and tables up to date (npm run contract)", () => {
    expect(check()).toEqual({ ok: true, output: "" });
  });

  it("gives the page every command and event it names", () => {
    expect([...COMMAND_NAMES].sort()).toEqual(Object.keys(contract.commands).sort());
    expect([...EVENT_NAMES].sort()).toEqual(Object.keys(contract.events).sort());
  });

  it("finds the page's types stale when a command is added without them", () => {
    const added = { ...contract, commands: { ...contract.commands, jobs_list: { args: {}, result: "string[]" } } };
    const result = check(added);
    expect(result.ok).toBe(false);
    expect(result.output).toContain("web/src/bridge/contract.gen.ts and docs/bridge.md are stale");
  });

  it.each([
    ["a type name it does not declare", { result: "JobRecord" }, '"JobRecord" is not a type of the contract'],
    ["a command name that is not lower_snake_case", { name: "jobsList" }, 'command "jobsList": names are lower_snake_case'],
    ["arguments that are not a record", { args: "string" }, 'command jobs_list: "args" must be a record'],
  ])("refuses %s", (_name, fault: { result?: string; name?: string; args?: unknown }, message) => {
    const command = { args: fault.args ?? {}, result: fault.result ?? "null" };
    const broken = { ...contract, commands: { ...contract.commands, [fault.name ?? "jobs_list"]: command } };
    expect(check(broken)).toEqual({ ok: false, output: expect.stringContaining(message) });
  });
});
