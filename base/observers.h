// Observers: the one list of subscribers for anything that announces changes
// (the vault state, the session, the shell's event hub, a cancel request).
// subscribe() gives an id, unsubscribe(id) removes that subscriber, notify()
// calls every subscriber in the order they subscribed.
//
// A subscriber may subscribe or unsubscribe (itself or another) from inside a
// notification: the list is never locked while subscribers run. Once
// unsubscribe() has returned, no new call of that subscriber starts; a call
// already running on another thread may still finish.
//
// Ordering between notifications is the owner's business: an owner whose
// changes must reach subscribers in order serialises its notify() calls.
//
// Thread safety: every method may be called from any thread. Subscribers run
// on the notifying thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zelvora::base {

template <typename... Args>
class Observers {
 public:
  using Callback = std::function<void(const Args&...)>;
  using Id = std::uint64_t;

  Observers() = default;
  Observers(const Observers&) = delete;
  Observers& operator=(const Observers&) = delete;

  Id subscribe(Callback callback) {
    auto entry = std::make_shared<Entry>(std::move(callback));
    std::lock_guard lock(mutex_);
    const Id id = nextId_++;
    entries_.emplace_back(id, std::move(entry));
    return id;
  }

  // Removes the subscriber; an unknown or already removed id is ignored.
  void unsubscribe(Id id) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == id) {
        it->second->active.store(false);
        entries_.erase(it);
        return;
      }
    }
  }

  void notify(const Args&... args) const {
    std::vector<std::shared_ptr<Entry>> current;
    {
      std::lock_guard lock(mutex_);
      current.reserve(entries_.size());
      for (const auto& [id, entry] : entries_) current.push_back(entry);
    }
    for (const auto& entry : current) {
      if (entry->active.load()) entry->callback(args...);
    }
  }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    explicit Entry(Callback c) : callback(std::move(c)) {}
    Callback callback;
    std::atomic<bool> active{true};
  };

  mutable std::mutex mutex_;
  std::vector<std::pair<Id, std::shared_ptr<Entry>>> entries_;
  Id nextId_ = 1;
};

}  // namespace zelvora::base
