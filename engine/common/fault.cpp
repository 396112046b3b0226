#include "engine/common/fault.h"

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>

namespace zelvora::engine {
namespace {

struct FaultPlan {
  std::string name;
  long hit = 1;
  long seen = 0;
  std::mutex mutex;
};

FaultPlan* plan() {
  static FaultPlan* value = [] () -> FaultPlan* {
    const char* env = std::getenv("ZELVORA_ENGINE_FAULT");
    if (env == nullptr || *env == '\0') return nullptr;
    auto* p = new FaultPlan;
    std::string text = env;
    if (auto colon = text.find(':'); colon != std::string::npos) {
      p->name = text.substr(0, colon);
      p->hit = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    } else {
      p->name = text;
    }
    return p;
  }();
  return value;
}

}  // namespace

void faultPoint(std::string_view name) {
  FaultPlan* p = plan();
  if (p == nullptr || p->name != name) return;
  std::lock_guard guard(p->mutex);
  if (++p->seen == p->hit) ::raise(SIGKILL);
}

}  // namespace zelvora::engine
