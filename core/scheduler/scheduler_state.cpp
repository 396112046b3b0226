#include "core/scheduler/scheduler_state.h"

#include <algorithm>
#include <unordered_set>

namespace zelvora::scheduler {

SchedulerState::SchedulerState(EventSender sender, std::shared_ptr<base::Clock> clock)
    : sender_(std::move(sender)), clock_(std::move(clock)) {}

SchedulerState::~SchedulerState() {
  // Stop firing before the sender and clock the entries use go away.
  if (auto scheduler = takeScheduler()) scheduler->shutdown();
}

std::unique_ptr<CronScheduler> SchedulerState::replaceScheduler(
    std::unique_ptr<CronScheduler> scheduler) {
  std::lock_guard lock(slotMutex_);
  std::swap(slot_, scheduler);
  return scheduler;
}

std::unique_ptr<CronScheduler> SchedulerState::takeScheduler() {
  std::lock_guard lock(slotMutex_);
  return std::move(slot_);
}

bool SchedulerState::running() const {
  std::lock_guard lock(slotMutex_);
  return slot_ != nullptr;
}

void SchedulerState::storeJob(ApiBackupJob job) {
  std::lock_guard lock(registryMutex_);
  auto id = job.id;
  registry_.insert_or_assign(std::move(id), std::move(job));
}

std::vector<std::string> SchedulerState::removeJobsNotIn(const std::vector<std::string>& keep) {
  const std::unordered_set<std::string> kept(keep.begin(), keep.end());
  std::vector<std::string> removed;
  std::lock_guard lock(registryMutex_);
  for (auto it = registry_.begin(); it != registry_.end();) {
    if (!kept.contains(it->first)) {
      removed.push_back(it->first);
      it = registry_.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

std::vector<std::string> SchedulerState::jobIds() const {
  std::lock_guard lock(registryMutex_);
  std::vector<std::string> ids;
  ids.reserve(registry_.size());
  for (const auto& [id, job] : registry_) ids.push_back(id);
  return ids;
}

std::optional<ApiBackupJob> SchedulerState::job(const std::string& id) const {
  std::lock_guard lock(registryMutex_);
  const auto it = registry_.find(id);
  if (it == registry_.end()) return std::nullopt;
  return it->second;
}

void SchedulerState::setCredentials(ApiCredentials credentials) {
  std::lock_guard lock(credentialsMutex_);
  credentials_ = std::move(credentials);
}

void SchedulerState::clearCredentials() {
  std::lock_guard lock(credentialsMutex_);
  credentials_.reset();
}

std::optional<ApiCredentials> SchedulerState::credentials() const {
  std::lock_guard lock(credentialsMutex_);
  if (!credentials_) return std::nullopt;
  return credentials_->clone();
}

}  // namespace zelvora::scheduler
