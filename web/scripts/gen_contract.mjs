// Writes what the bridge contract (shell/bridge/commands.json) describes into
// the page's types (src/bridge/contract.gen.ts) and into the command tables of
// docs/bridge.md.
//
//   node scripts/gen_contract.mjs           write both (npm run contract)
//   node scripts/gen_contract.mjs --check   exit 1 when either is stale (the build and a page test)
// --contract, --types and --docs FILE name other files (the generator's own tests).
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const repo = join(web, "..");
export const CONTRACT_FILE = join(repo, "shell", "bridge", "commands.json");
export const TYPES_FILE = join(web, "src", "bridge", "contract.gen.ts");
export const DOCS_FILE = join(repo, "docs", "bridge.md");

const DOCS_BEGIN = "<!-- contract tables: generated from shell/bridge/commands.json by web/scripts/gen_contract.mjs; edit the contract, then run `npm run contract` in web/ -->";
const DOCS_END = "<!-- end of the contract tables -->";
const PRIMITIVES = { string: "string", number: "number", boolean: "boolean", null: "null", object: "Record<string, unknown>", unknown: "unknown" };
const NAME = /^[a-z][a-z0-9]*(_[a-z0-9]+)*$/;

class ContractError extends Error {}

/** One alternative of a type text: its kind and, for a list, what it lists. */
function parseAlternative(text, types, where) {
  const list = text.endsWith("[]");
  const base = list ? text.slice(0, -2) : text;
  let item;
  if (Object.hasOwn(PRIMITIVES, base)) item = { kind: "primitive", name: base };
  else if (Object.hasOwn(types, base)) item = { kind: "type", name: base };
  else if (/^[A-Z]/.test(base)) throw new ContractError(`${where}: "${base}" is not a type of the contract`);
  else if (/^[A-Za-z0-9_-]+$/.test(base)) item = { kind: "literal", name: base };
  else throw new ContractError(`${where}: cannot read "${text}"`);
  return { ...item, list };
}

/** A type text: its alternatives and whether it marks an optional member. */
function parseType(text, types, where) {
  if (typeof text !== "string" || text.trim() === "") throw new ContractError(`${where}: a type must be a non-empty text`);
  const optional = text.endsWith("?");
  const body = optional ? text.slice(0, -1) : text;
  return { optional, alternatives: body.split("|").map((a) => parseAlternative(a.trim(), types, where)) };
}

function isRecord(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Reads and checks the contract; throws a ContractError naming the fault. */
export function readContract(text) {
  const raw = JSON.parse(text);
  for (const section of ["types", "commands", "events"]) {
    if (!isRecord(raw[section])) throw new ContractError(`"${section}" must be an object`);
  }
  const types = {};
  for (const [name, shape] of Object.entries(raw.types)) {
    if (!/^[A-Z][A-Za-z0-9]*$/.test(name)) throw new ContractError(`type "${name}": names start with a capital letter`);
  }
  for (const [name, shape] of Object.entries(raw.types)) {
    if (typeof shape === "string") types[name] = { alias: parseType(shape, raw.types, `type ${name}`) };
    else if (isRecord(shape)) types[name] = { members: readRecord(shape, raw.types, `type ${name}`) };
    else throw new ContractError(`type ${name}: a record or a type text`);
  }
  const commands = {};
  for (const [name, command] of Object.entries(raw.commands)) {
    if (!NAME.test(name)) throw new ContractError(`command "${name}": names are lower_snake_case`);
    if (!isRecord(command) || !isRecord(command.args)) throw new ContractError(`command ${name}: "args" must be a record`);
    commands[name] = {
      args: readRecord(command.args, raw.types, `command ${name} args`),
      result: parseType(command.result, raw.types, `command ${name} result`),
      errors: prose(command.errors, `command ${name} errors`),
      note: prose(command.note, `command ${name} note`),
    };
  }
  const events = {};
  for (const [name, event] of Object.entries(raw.events)) {
    if (!NAME.test(name)) throw new ContractError(`event "${name}": names are lower_snake_case`);
    if (!isRecord(event)) throw new ContractError(`event ${name}: an object with "payload"`);
    events[name] = { payload: parseType(event.payload, raw.types, `event ${name} payload`), note: prose(event.note, `event ${name} note`) };
  }
  return { types, commands, events };
}

function readRecord(shape, types, where) {
  return Object.entries(shape).map(([member, text]) => {
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(member)) throw new ContractError(`${where}: member "${member}"`);
    return { member, type: parseType(text, types, `${where}.${member}`) };
  });
}

function prose(value, where) {
  if (value === undefined) return null;
  if (typeof value !== "string") throw new ContractError(`${where}: a text`);
  return value;
}

// --- TypeScript ---------------------------------------------------------------

function tsType(type) {
  return type.alternatives
    .map((a) => {
      const base = a.kind === "primitive" ? PRIMITIVES[a.name] : a.kind === "type" ? a.name : JSON.stringify(a.name);
      return a.list ? (/^[\w.]+$/.test(base) ? `${base}[]` : `Array<${base}>`) : base;
    })
    .join(" | ");
}

function tsMembers(members, indent) {
  return members.map(({ member, type }) => `${indent}${member}${type.optional ? "?" : ""}: ${tsType(type)};`).join("\n");
}

function tsDoc(lines, indent) {
  const text = lines.filter(Boolean);
  if (text.length === 0) return "";
  if (text.length === 1) return `${indent}/** ${text[0]} */\n`;
  return `${indent}/**\n${text.map((l) => `${indent} * ${l}`).join("\n")}\n${indent} */\n`;
}

export function renderTypes(contract) {
  const out = [
    "// The bridge contract as the page's types. Generated from shell/bridge/commands.json",
    "// by web/scripts/gen_contract.mjs: edit the contract and run `npm run contract`; never",
    "// edit this file (a page test fails while it is stale).",
    "",
    "/** A command without arguments. */",
    "export type NoArgs = Record<string, never>;",
    "",
  ];
  for (const [name, type] of Object.entries(contract.types)) {
    if (type.alias) out.push(`export type ${name} = ${tsType(type.alias)};`, "");
    else out.push(`export interface ${name} {`, tsMembers(type.members, "  "), "}", "");
  }
  out.push("/** Every command of the core: its arguments and the value it answers with. */", "export interface CoreCommands {");
  for (const [name, command] of Object.entries(contract.commands)) {
    const args = command.args.length === 0 ? "NoArgs" : `{\n${tsMembers(command.args, "      ")}\n    }`;
    out.push(`${tsDoc([command.note, command.errors && `Errors: ${command.errors}`], "  ")}  ${name}: {`);
    out.push(`    args: ${args};`, `    result: ${tsType(command.result)};`, "  };");
  }
  out.push("}", "", "/** Every event the core pushes, with its payload. */", "export interface CoreEvents {");
  for (const [name, event] of Object.entries(contract.events)) {
    out.push(`${tsDoc([event.note], "  ")}  ${name}: ${tsType(event.payload)};`);
  }
  out.push("}", "");
  out.push("export type CommandName = keyof CoreCommands;", "export type EventName = keyof CoreEvents;", "");
  out.push(`export const COMMAND_NAMES: readonly CommandName[] = ${listLiteral(Object.keys(contract.commands))};`);
  out.push(`export const EVENT_NAMES: readonly EventName[] = ${listLiteral(Object.keys(contract.events))};`, "");
  return out.join("\n");
}

function listLiteral(names) {
  return `[\n${names.map((n) => `  ${JSON.stringify(n)},`).join("\n")}\n]`;
}

// --- Documentation ------------------------------------------------------------

function mdType(type) {
  return type.alternatives.map((a) => `${a.kind === "literal" ? JSON.stringify(a.name) : a.name}${a.list ? "[]" : ""}`).join(" \\| ");
}

function mdRecord(members) {
  if (members.length === 0) return "`{}`";
  return `\`{${members.map(({ member, type }) => `${member}${type.optional ? "?" : ""}`).join(", ")}}\``;
}

function cell(text) {
  return text.replaceAll("|", "\\|").replaceAll("\n", " ");
}

export function renderDocs(contract) {
  const out = [DOCS_BEGIN, "", "| command | args | value | notes |", "|---|---|---|---|"];
  for (const [name, c] of Object.entries(contract.commands)) {
    const notes = [c.note, c.errors && `errors: ${c.errors}`].filter(Boolean).join("; ");
    out.push(`| \`${name}\` | ${mdRecord(c.args)} | ${mdType(c.result)} | ${cell(notes)} |`);
  }
  out.push("", "| event | payload | notes |", "|---|---|---|");
  for (const [name, e] of Object.entries(contract.events)) out.push(`| \`${name}\` | ${mdType(e.payload)} | ${cell(e.note ?? "")} |`);
  out.push("", "Types named above:", "");
  for (const [name, t] of Object.entries(contract.types)) {
    const shape = t.alias
      ? mdType(t.alias).replaceAll("\\|", "|")
      : `{${t.members.map(({ member, type }) => `${member}${type.optional ? "?" : ""}: ${mdType(type).replaceAll("\\|", "|")}`).join(", ")}}`;
    out.push(`- \`${name}\`: \`${shape}\``);
  }
  out.push("", DOCS_END);
  return out.join("\n");
}

/** docs/bridge.md with its generated part replaced. */
export function spliceDocs(document, tables) {
  const begin = document.indexOf(DOCS_BEGIN);
  const end = document.indexOf(DOCS_END);
  if (begin < 0 || end < begin) throw new ContractError("the document has lost the markers of the contract tables");
  return document.slice(0, begin) + tables + document.slice(end + DOCS_END.length);
}

// --- Command line -------------------------------------------------------------

function readOrEmpty(file) {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return "";
  }
}

function option(args, name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}

function main(args) {
  const check = args.includes("--check");
  const contractFile = option(args, "--contract", CONTRACT_FILE);
  const typesFile = option(args, "--types", TYPES_FILE);
  const docsFile = option(args, "--docs", DOCS_FILE);
  let wanted;
  try {
    const contract = readContract(readFileSync(contractFile, "utf8"));
    wanted = [
      [typesFile, renderTypes(contract)],
      [docsFile, spliceDocs(readOrEmpty(docsFile), renderDocs(contract))],
    ];
  } catch (error) {
    if (!(error instanceof ContractError || error instanceof SyntaxError)) throw error;
    console.error(`contract: ${relative(repo, contractFile)}: ${error.message}`);
    return 1;
  }
  const stale = wanted.filter(([file, text]) => readOrEmpty(file) !== text).map(([file]) => relative(repo, file));
  if (check) {
    if (stale.length === 0) return 0;
    console.error(`contract: ${stale.join(" and ")} ${stale.length > 1 ? "are" : "is"} stale: run \`npm run contract\` in web/`);
    return 1;
  }
  for (const [file, text] of wanted) writeFileSync(file, text);
  console.log(stale.length ? `contract: wrote ${stale.join(", ")}` : "contract: up to date");
  return 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) process.exitCode = main(process.argv.slice(2));
