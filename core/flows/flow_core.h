// FlowCore: what every flow of the core shares, so that a flow's own file is
// only its rules. A flow (setup, unlock, and the ones to come) is a state
// machine the page drives with commands and draws from the state it gets
// back; the pattern:
//
//   struct XState { enum phases…; nlohmann::json toJson() const; };
//   class XFlow {
//     FlowResult<XState> someCommand(args) {
//       auto lock = core_.lock();
//       auto step = core_.beginStep(lock);        // FLOW_BUSY while one runs
//       if (!step) return std::unexpected(step.error());
//       core_.state().pending = true;
//       auto answer = step->outside([&] { return services_.call(); });
//       core_.state().pending = false;            // locked again here
//       …decide on `answer`…
//       return core_.reply(lock, Route::Dashboard);
//     }
//     FlowCore<XState> core_{"x", sink};
//   };
//
// What it gives:
//   - one mutex over the state (lock(), state());
//   - one step at a time: beginStep() refuses a second command with the
//     error FLOW_BUSY (a refusal is a base::Error, never part of the state);
//   - a step's slow work runs outside the lock (Step::outside), after the page
//     has seen the step's pending flags, so the state stays readable and
//     progress can be pushed meanwhile;
//   - every change reaches the page: push() sends {"flow", "state"} through
//     the sink (the shell's "flow_state" event); each state carries a
//     revision that grows with every change, so the page keeps the newest of
//     a reply and an event that cross;
//   - reply(): the state after a command and where the page goes next;
//   - progress(): a callback for a long computation that writes a whole
//     percentage into the state and pushes each new value.
//
// Thread safety: every method may be called from any thread. state() only
// while holding lock(). The sink is called without the state's lock, one push
// at a time; it must not call back into the flow's commands.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace zelvora::flows {

// A second command while a step runs.
inline constexpr const char* FLOW_BUSY = "FLOW_BUSY";
// A command the flow does not offer in its current state.
inline constexpr const char* FLOW_WRONG_STEP = "FLOW_WRONG_STEP";

// Where the page goes after a command.
enum class Route { Setup, Dashboard };

constexpr std::string_view routeName(Route route) noexcept {
  return route == Route::Setup ? "setup" : "dashboard";
}

// A line the page shows in an alert: a catalogue key, or a text that came from
// elsewhere (the service's own Turkish message, a derivation message).
struct ErrorRef {
  std::string key;
  std::string text;

  static ErrorRef ofKey(std::string k) { return {std::move(k), {}}; }
  static ErrorRef ofText(std::string t) { return {{}, std::move(t)}; }
  friend bool operator==(const ErrorRef&, const ErrorRef&) = default;
};

// {"key": …} or {"text": …}; null when there is no error.
inline nlohmann::json toJson(const std::optional<ErrorRef>& error) {
  if (!error) return nullptr;
  if (!error->key.empty()) return {{"key", error->key}};
  return {{"text", error->text}};
}

// What an alert line shows for a failure, decided by kind: a refusal of the
// service shows the service's own message; anything else (no connection, a
// reply that is not the service's, a request refused before sending) shows
// the view's own catalogue text.
inline ErrorRef serviceMessageOr(const base::Error& error, std::string key) {
  if (error.kind == base::ErrorKind::Service && !error.message.empty()) return ErrorRef::ofText(error.message);
  return ErrorRef::ofKey(std::move(key));
}

// Receives every new state of a flow as {"flow": name, "state": {...}}.
using StateSink = std::function<void(const nlohmann::json& event)>;

// What a command gives back: the state after it and where the page goes.
template <typename State>
struct FlowReply {
  State state;
  std::optional<Route> navigate;
  unsigned long revision = 0;

  // {"state": {..., "revision"}, "navigate": "setup" | "dashboard" | null}
  [[nodiscard]] nlohmann::json toJson() const {
    auto shown = state.toJson();
    shown["revision"] = revision;
    return {{"state", std::move(shown)},
            {"navigate", navigate ? nlohmann::json(routeName(*navigate)) : nlohmann::json(nullptr)}};
  }
};

template <typename State>
using FlowResult = base::Result<FlowReply<State>>;

// Whole percentage of a 0..1 fraction, as the views show it.
constexpr int wholePercent(double fraction) noexcept {
  if (fraction <= 0) return 0;
  if (fraction >= 1) return 100;
  return static_cast<int>(fraction * 100.0 + 0.5);
}

template <typename State>
class FlowCore {
 public:
  using Lock = std::unique_lock<std::mutex>;

  // A running step; ends (and lets the next command in) when it goes out of
  // scope, which must happen while the flow's lock is held.
  class Step {
   public:
    Step(Step&& other) noexcept : core_(std::exchange(other.core_, nullptr)), lock_(other.lock_) {}
    Step& operator=(Step&&) = delete;
    ~Step() {
      if (core_ != nullptr) core_->running_ = false;
    }

    // Pushes the state as it stands (the step's pending flags), runs `work`
    // without the lock, and takes the lock again before returning its result.
    template <typename Work>
    decltype(auto) outside(Work&& work) {
      core_->push(lock_);
      lock_.unlock();
      struct Relock {
        Lock& lock;
        ~Relock() { lock.lock(); }
      } relock{lock_};
      return std::forward<Work>(work)();
    }

   private:
    friend class FlowCore;
    Step(FlowCore* core, Lock& lock) : core_(core), lock_(lock) {}
    FlowCore* core_;
    Lock& lock_;
  };

  FlowCore(std::string name, StateSink sink) : name_(std::move(name)), sink_(std::move(sink)) {}
  FlowCore(const FlowCore&) = delete;
  FlowCore& operator=(const FlowCore&) = delete;

  [[nodiscard]] Lock lock() { return Lock(mutex_); }
  // The state; only while holding lock().
  [[nodiscard]] State& state() { return state_; }
  // A copy of the state with its revision, for a command that changes nothing.
  [[nodiscard]] FlowReply<State> current() {
    Lock held(mutex_);
    return {state_, std::nullopt, revision_};
  }
  [[nodiscard]] bool stepRunning(const Lock&) const { return running_; }

  // Starts a step, or refuses with FLOW_BUSY while another one runs.
  base::Result<Step> beginStep(Lock& lock) {
    if (running_) return base::fail(base::Error::local(FLOW_BUSY, "a step of the " + name_ + " flow is running"));
    running_ = true;
    return Step(this, lock);
  }

  // Sends the state to the page. Called with the lock held; releases it while
  // the sink runs. Pushes are sent one at a time, each with the state as it
  // is when sent, so the last one the page gets is the newest.
  void push(Lock& lock) {
    ++revision_;
    if (!sink_) return;
    lock.unlock();
    {
      std::lock_guard sending(pushMutex_);
      nlohmann::json event;
      {
        Lock held(mutex_);
        auto shown = state_.toJson();
        shown["revision"] = revision_;
        event = {{"flow", name_}, {"state", std::move(shown)}};
      }
      sink_(event);
    }
    lock.lock();
  }

  // The end of a command: pushes the state and gives it back with the route.
  FlowReply<State> reply(Lock& lock, std::optional<Route> navigate = std::nullopt) {
    push(lock);
    return {state_, navigate, revision_};
  }

  // For a computation run in Step::outside: stores the whole percentage of
  // each fraction in `percent` and pushes every new value.
  std::function<void(double)> progress(int State::*percent) {
    return [this, percent](double fraction) {
      const int whole = wholePercent(fraction);
      Lock held(mutex_);
      if (state_.*percent == whole) return;
      state_.*percent = whole;
      push(held);
    };
  }

 private:
  const std::string name_;
  const StateSink sink_;
  std::mutex mutex_;
  std::mutex pushMutex_;  // taken after mutex_ is released, never the other way
  State state_{};
  unsigned long revision_ = 0;
  bool running_ = false;
};

}  // namespace zelvora::flows
