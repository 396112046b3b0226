/*
 * Logs process-wide through spdlog: one mutex-guarded State holds the settings, a single sink and
 * one logger per target. The first enabled() or event() call installs settings read from the
 * environment unless setupLogging ran earlier. setupLogging replaces the sink and drops cached
 * loggers. event() filters by level and target under the lock, then creates a logger for a new
 * target on demand. It formats outside the lock, appending key=value fields and quoting any value
 * that is not plain.
 */
#include "core/log/log.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace zelvora::log {
namespace {

// Drops spaces and tabs anywhere and folds ASCII upper case, so " Debug " and "WARN ING" match.
// "critical" maps to Error.
std::optional<Level> parseLevel(std::string_view text) {
  std::string lower;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  static constexpr std::array<std::pair<std::string_view, Level>, 9> NAMES = {{
      {"trace", Level::Trace},
      {"debug", Level::Debug},
      {"info", Level::Info},
      {"warn", Level::Warn},
      {"warning", Level::Warn},
      {"error", Level::Error},
      {"err", Level::Error},
      {"critical", Level::Error},
      {"off", Level::Off},
  }};
  for (const auto& [name, level] : NAMES) {
    if (name == lower) return level;
  }
  return std::nullopt;
}

// Off falls through to spdlog's off level.
spdlog::level::level_enum toSpdlog(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    case Level::Off: break;
  }
  return spdlog::level::off;
}

// Upper-case level padded to five characters, as in " INFO" and "ERROR".
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    // "ERROR" is the default, so err, critical and any other level print as ERROR.
    std::string_view text = "ERROR";
    switch (msg.level) {
      case spdlog::level::trace: text = "TRACE"; break;
      case spdlog::level::debug: text = "DEBUG"; break;
      case spdlog::level::info: text = " INFO"; break;
      case spdlog::level::warn: text = " WARN"; break;
      default: break;
    }
    dest.append(text.data(), text.data() + text.size());
  }
  // spdlog copies formatters through clone(), so each copy gets its own LevelFlag.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelFlag>();
  }
};

struct State {
  std::mutex mutex;
  bool ready = false;
  LogSettings settings;
  spdlog::sink_ptr sink;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

// A function-local static, constructed once on first use even when several threads call at the
// same time.
State& state() {
  static State s;
  return s;
}

// The caller must hold s.mutex. The sink passes everything from trace up, so only Filter decides
// what is written. Clearing the loggers makes later events build new ones bound to the new sink.
void installLocked(State& s, const LogSettings& settings, spdlog::sink_ptr sink) {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<LevelFlag>('*');
  // Colour (when the sink supports it) wraps only the level, between %^ and %$.
  formatter->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %n: %v");
  sink->set_formatter(std::move(formatter));
  sink->set_level(spdlog::level::trace);
  s.settings = settings;
  s.sink = std::move(sink);
  s.loggers.clear();
  s.ready = true;
}

spdlog::sink_ptr stdoutSink(bool colour) {
  auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(
      colour ? spdlog::color_mode::always : spdlog::color_mode::never);
  return sink;
}

// Without an earlier setupLogging, the first use configures logging from SPDLOG_LEVEL and
// NO_COLOR.
void ensureReadyLocked(State& s) {
  if (s.ready) return;
  const auto settings = settingsFromEnvironment();
  installLocked(s, settings, stdoutSink(settings.colour));
}

// Empty values count as not plain, so they print as "". A space, control byte, DEL, quote, '=' or
// backslash also forces quoting; bytes from 0x80 up stay plain.
bool isPlain(std::string_view value) {
  if (value.empty()) return false;
  for (unsigned char c : value) {
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '=' || c == '\\') return false;
  }
  return true;
}

void appendQuoted(std::string& out, std::string_view value) {
  out += '"';
  for (unsigned char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

// An exact target entry overrides the default threshold, and a threshold of Off silences that
// target. For example, with default Info and kopia=Debug, a Debug event passes for "kopia" but not
// for other targets.
bool Filter::allows(Level level, std::string_view target) const {
  if (level == Level::Off) return false;
  Level threshold = defaultLevel;
  if (const auto it = targets.find(target); it != targets.end()) threshold = it->second;
  return threshold != Level::Off && level >= threshold;
}

// Parses comma-separated parts, each either a level (the default) or target=level. "info,
// kopia=debug" sets default Info and kopia to Debug. Empty parts are skipped. One bad part rejects
// the whole text, and text with no parts at all also gives nullopt.
std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  bool any = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    auto part = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    if (!part.empty()) {
      if (const auto eq = part.find('='); eq != std::string_view::npos) {
        const auto target = part.substr(0, eq);
        const auto level = parseLevel(part.substr(eq + 1));
        if (target.empty() || !level) return std::nullopt;
        filter.targets[std::string(target)] = *level;
      } else {
        const auto level = parseLevel(part);
        if (!level) return std::nullopt;
        filter.defaultLevel = *level;
      }
      any = true;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (!any) return std::nullopt;
  return filter;
}

LogSettings settingsFromEnvironment() {
  LogSettings settings;
  // An unparsable SPDLOG_LEVEL is ignored and the default filter stays.
  if (const char* level = std::getenv("SPDLOG_LEVEL"); level != nullptr) {
    if (auto filter = Filter::parse(level)) settings.filter = std::move(*filter);
  }
  const char* noColour = std::getenv("NO_COLOR");
  // Colour is off only when NO_COLOR is set to a non-empty value.
  settings.colour = noColour == nullptr || *noColour == '\0';
  return settings;
}

void setupLogging(const LogSettings& settings) {
  setupLogging(settings, stdoutSink(settings.colour));
}

void setupLogging(const LogSettings& settings, spdlog::sink_ptr sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  installLocked(s, settings, std::move(sink));
}

bool enabled(Level level, std::string_view target) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  ensureReadyLocked(s);
  return s.settings.filter.allows(level, target);
}

std::string formatMessage(std::string_view message, std::initializer_list<Field> fields) {
  std::string out(message);
  for (const auto& field : fields) {
    out += ' ';
    out += field.key;
    out += '=';
    if (isPlain(field.value)) {
      out += field.value;
    } else {
      appendQuoted(out, field.value);
    }
  }
  return out;
}

// Only the filter check and logger lookup hold the mutex; formatting and writing happen after it
// is released, on the shared_ptr copy.
void event(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  std::shared_ptr<spdlog::logger> logger;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ensureReadyLocked(s);
    if (!s.settings.filter.allows(level, target)) return;
    auto it = s.loggers.find(target);
    if (it == s.loggers.end()) {
      auto created = std::make_shared<spdlog::logger>(std::string(target), s.sink);
      created->set_level(spdlog::level::trace);
      created->flush_on(spdlog::level::trace);  // one line per event, at once
      it = s.loggers.emplace(std::string(target), std::move(created)).first;
    }
    logger = it->second;
  }
  const auto text = formatMessage(message, fields);
  logger->log(toSpdlog(level), spdlog::string_view_t(text.data(), text.size()));
}

}  // namespace zelvora::log
