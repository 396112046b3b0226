// The router's registrations against the bridge contract
// (shell/bridge/commands.json, from which the page's types are written): the
// real start-up registration (plug-ins, then the core's commands) must offer
// exactly the contract's commands, so the page never calls a command that is
// not there and no command goes undescribed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "shell/app/app_context.h"
#include "shell/app/registrars.h"

namespace zelvora::shell {
namespace {

using nlohmann::json;

json readContract() {
  const char* source = std::getenv("ZELVORA_SOURCE_DIR");
  if (source == nullptr) return nullptr;
  std::ifstream in(std::filesystem::path(source) / "shell" / "bridge" / "commands.json");
  return json::parse(in, nullptr, false);
}

TEST(BridgeContract, RegisteredCommandsAreTheContractsCommands) {
  const auto contract = readContract();
  ASSERT_TRUE(contract.is_object() && contract.contains("commands")) << "shell/bridge/commands.json under $ZELVORA_SOURCE_DIR";

  const auto data = std::filesystem::temp_directory_path() / ("zelvora-contract-" + std::to_string(::getpid()));
  ::setenv("ZELVORA_APP_DATA_DIR", data.c_str(), 1);
  AppContext context;
  context.createState();
  context.plugins.dirs = ScopeDirs{data, {}, {}, {}};
  context.plugins.events = &context.events;
  Router router(1);
  registerPlugins(router, context.plugins);
  registerCoreCommands(router, context);

  std::set<std::string> registered;
  for (const auto& name : router.names()) {
    if (!name.starts_with("plugin:")) registered.insert(name);
  }
  std::set<std::string> described;
  for (const auto& [name, command] : contract["commands"].items()) described.insert(name);

  std::set<std::string> undescribed, missing;
  for (const auto& name : registered) {
    if (!described.contains(name)) undescribed.insert(name);
  }
  for (const auto& name : described) {
    if (!registered.contains(name)) missing.insert(name);
  }
  EXPECT_EQ(undescribed, std::set<std::string>{}) << "registered but not in shell/bridge/commands.json";
  EXPECT_EQ(missing, std::set<std::string>{}) << "in shell/bridge/commands.json but not registered";
  std::filesystem::remove_all(data);
}

// The page may emit events of its own, never one the contract says the core
// sends: a new core event must be reserved as it is added.
TEST(BridgeContract, EveryEventOfTheContractIsReservedForTheCore) {
  const auto contract = readContract();
  ASSERT_TRUE(contract.is_object() && contract.contains("events"));
  for (const auto& [name, event] : contract["events"].items()) EXPECT_TRUE(isCoreEvent(name)) << name;
}

}  // namespace
}  // namespace zelvora::shell
