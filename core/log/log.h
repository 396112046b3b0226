// Structured logging of the core: one line per event on standard output,
//
//   2026-01-05T19:00:00.123456Z  INFO zelvora_desktop_lib::scheduler: removed from scheduler job_id=bj_01
//
// with the UTC time, the level, the target (the module that logs), a fixed
// English message and key=value fields. Field values that are not plain words
// are quoted with JSON escapes, so a value read from outside (a service
// reply's body) can never break the line or forge another one.
//
// The filter comes from SPDLOG_LEVEL: a level ("info", "debug", "warn" …)
// and/or comma-separated "target=level" overrides; "info" when the variable is
// unset or cannot be read. The level is coloured unless NO_COLOR is non-empty.
//
// Never pass a secret or a user's note as a field.
//
// Thread safety: every function may be called from any thread; setupLogging
// is meant for start-up (and for tests that capture the output).
#pragma once

#include <spdlog/common.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelvora::log {

inline constexpr std::string_view TARGET_SCHEDULER = "zelvora_desktop_lib::scheduler";
inline constexpr std::string_view TARGET_EVENT_CONSUMER = "zelvora_desktop_lib::event_consumer";

enum class Level { Trace, Debug, Info, Warn, Error, Off };

// Which events pass: a default level and per-target levels.
struct Filter {
  Level defaultLevel = Level::Info;
  std::map<std::string, Level, std::less<>> targets;

  [[nodiscard]] bool allows(Level level, std::string_view target) const;
  // nullopt when any part of the text is not understood.
  static std::optional<Filter> parse(std::string_view text);
};

struct LogSettings {
  Filter filter;       // default: info
  bool colour = true;  // ANSI colour around the level
};

// Reads SPDLOG_LEVEL and NO_COLOR.
LogSettings settingsFromEnvironment();

// Sends every event to standard output with these settings.
void setupLogging(const LogSettings& settings);
// Sends every event to `sink` (tests capture lines this way).
void setupLogging(const LogSettings& settings, spdlog::sink_ptr sink);

// One named field of an event.
struct Field {
  Field(std::string_view k, std::string_view v) : key(k), value(v) {}
  Field(std::string_view k, const std::string& v) : key(k), value(v) {}
  Field(std::string_view k, const char* v) : key(k), value(v) {}
  template <std::integral T>
  Field(std::string_view k, T v) : key(k), value(std::to_string(v)) {}

  std::string_view key;
  std::string value;
};

[[nodiscard]] bool enabled(Level level, std::string_view target);

// Writes one event when the filter lets it through.
void event(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

inline void info(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(Level::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  event(Level::Error, target, message, fields);
}

// The message and fields as they appear after the target (exposed for tests).
std::string formatMessage(std::string_view message, std::initializer_list<Field> fields);

}  // namespace zelvora::log
