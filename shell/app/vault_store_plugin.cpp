// The key-value store plug-in over the vault's store files. The vault and the
// page share one KvStore per file (openStore), so a key the page writes and a
// key the repository lifecycle writes never overwrite each other. Every change
// is on disk, atomically, before the call completes; a corrupt file reads as
// an empty store. The page reaches only the store files the window's
// permission set lists (its language store): the core's own "zelvora.json",
// where each account's repository configuration is remembered, is not one.
#include "core/vault/kv_store.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

std::expected<std::shared_ptr<vault::KvStore>, base::Error> open(const json& args) {
  if (!args.is_object() || !args.contains("name") || !args["name"].is_string()) {
    return fail(INVALID_ARGUMENT, "args.name must name a store file");
  }
  auto store = vault::openStore(args["name"].get<std::string>());
  if (!store) return std::unexpected(store.error().toError());
  return *store;
}

std::expected<std::string, base::Error> key(const json& args) {
  if (!args.contains("key") || !args["key"].is_string()) return fail(INVALID_ARGUMENT, "args.key must be a text");
  return args["key"].get<std::string>();
}

json entries(const vault::KvStore& store) {
  json out = json::object();
  for (const auto& k : store.keys()) {
    if (auto value = store.get(k)) out[k] = *value;
  }
  return out;
}

}  // namespace

void registerVaultStorePlugin(Router& router) {
  using Body = std::function<CommandResult(const json&, vault::KvStore&)>;
  auto add = [&router](const std::string& op, Body body) {
    router.add("plugin:store|" + op, [body](const json& args) -> CommandResult {
      auto store = open(args);
      if (!store) return std::unexpected(store.error());
      return body(args, **store);
    });
  };
  auto whole = [](const json&, vault::KvStore& store) -> CommandResult { return entries(store); };
  for (const auto* op : {"load", "get_store", "entries", "reload"}) add(op, whole);
  add("save", [](const json&, vault::KvStore&) -> CommandResult { return nullptr; });  // writes are immediate
  add("get", [](const json& args, vault::KvStore& store) -> CommandResult {
    auto k = key(args);
    if (!k) return std::unexpected(k.error());
    return store.get(*k).value_or(json(nullptr));
  });
  add("has", [](const json& args, vault::KvStore& store) -> CommandResult {
    auto k = key(args);
    if (!k) return std::unexpected(k.error());
    return store.has(*k);
  });
  add("set", [](const json& args, vault::KvStore& store) -> CommandResult {
    auto k = key(args);
    if (!k) return std::unexpected(k.error());
    if (!args.contains("value")) return fail(INVALID_ARGUMENT, "args.value is missing");
    if (auto written = store.set(*k, args["value"]); !written) return std::unexpected(written.error().toError());
    return nullptr;
  });
  add("delete", [](const json& args, vault::KvStore& store) -> CommandResult {
    auto k = key(args);
    if (!k) return std::unexpected(k.error());
    const bool existed = store.has(*k);
    if (auto removed = store.remove(*k); !removed) return std::unexpected(removed.error().toError());
    return existed;
  });
  auto clear = [](const json&, vault::KvStore& store) -> CommandResult {
    for (const auto& k : store.keys()) {
      if (auto removed = store.remove(k); !removed) return std::unexpected(removed.error().toError());
    }
    return nullptr;
  };
  add("clear", clear);
  add("reset", clear);
  add("keys", [](const json&, vault::KvStore& store) -> CommandResult { return store.keys(); });
  add("values", [](const json&, vault::KvStore& store) -> CommandResult {
    // Values in key order; iterating the object directly (not items() of a
    // temporary) also keeps GCC 12's -O2 uninitialised-use analysis quiet.
    const json all = entries(store);
    json values = json::array();
    for (const auto& value : all) values.push_back(value);
    return values;
  });
  add("length", [](const json&, vault::KvStore& store) -> CommandResult { return store.keys().size(); });
}

}  // namespace zelvora::shell
