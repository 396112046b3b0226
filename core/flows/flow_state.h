// Small pieces shared by the flows' pushed state.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zelvora::flows {

// An error the page shows: a catalogue key, or a text that came from
// elsewhere (the service's own Turkish message, a derivation message).
struct ErrorRef {
  std::string key;
  std::string text;

  static ErrorRef ofKey(std::string k) { return ErrorRef{std::move(k), {}}; }
  static ErrorRef ofText(std::string t) { return ErrorRef{{}, std::move(t)}; }
};

inline nlohmann::json toJson(const std::optional<ErrorRef>& e) {
  if (!e) {
    return nullptr;
  }
  if (!e->key.empty()) {
    return {{"key", e->key}};
  }
  return {{"text", e->text}};
}

// Receives every new state of a flow as {"flow": name, "state": {...}}; the
// shell pushes it to the page as the "flow_state" event.
using StateSink = std::function<void(const nlohmann::json& event)>;

// Whole percentage of a 0..1 fraction, as the views show it.
inline int wholePercent(double fraction) {
  if (fraction <= 0) {
    return 0;
  }
  if (fraction >= 1) {
    return 100;
  }
  return static_cast<int>(fraction * 100.0 + 0.5);
}

// Length of a UTF-8 text in UTF-16 code units (how the page counts characters).
std::size_t utf16Length(std::string_view utf8);

}  // namespace zelvora::flows
