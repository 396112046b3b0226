#include "core/log/log.h"

#include "core/log/log_capture.h"

#include "base/testing/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zelvora::log {
namespace {

TEST(LogFilter, ParsesLevelsAndTargetOverrides) {
  struct Case {
    const char* text;
    bool valid;
    Level defaultLevel;
  };
  for (const auto& c : {Case{"info", true, Level::Info}, Case{"DEBUG", true, Level::Debug},
                        Case{" warn ", true, Level::Warn}, Case{"warning", true, Level::Warn},
                        Case{"error", true, Level::Error}, Case{"off", true, Level::Off},
                        Case{"trace", true, Level::Trace}, Case{"", false, Level::Info},
                        Case{"verbose", false, Level::Info}, Case{"info,", true, Level::Info},
                        Case{"x=", false, Level::Info}, Case{"=info", false, Level::Info},
                        Case{"info,bogus", false, Level::Info}}) {
    const auto filter = Filter::parse(c.text);
    EXPECT_EQ(filter.has_value(), c.valid) << '"' << c.text << '"';
    if (filter) {
      EXPECT_EQ(filter->defaultLevel, c.defaultLevel) << c.text;
    }
  }

  const auto filter = Filter::parse("warn,zelvora_desktop_lib::scheduler=debug");
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->allows(Level::Debug, TARGET_SCHEDULER));
  EXPECT_FALSE(filter->allows(Level::Info, TARGET_EVENT_CONSUMER));
  EXPECT_TRUE(filter->allows(Level::Warn, TARGET_EVENT_CONSUMER));
  EXPECT_FALSE(Filter::parse("off")->allows(Level::Error, TARGET_SCHEDULER));
}

TEST(LogFilter, EnvironmentDefaultsToInfoAndHonoursNoColor) {
  struct Case {
    const char* level;  // nullptr: unset
    const char* noColor;
    Level expected;
    bool colour;
  };
  for (const auto& c : {Case{nullptr, nullptr, Level::Info, true},
                        Case{"not a level", "", Level::Info, true},
                        Case{"debug", "1", Level::Debug, false},
                        Case{"error", nullptr, Level::Error, true}}) {
    const auto optional = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    const base::testing::ScopedEnv level("SPDLOG_LEVEL", optional(c.level));
    const base::testing::ScopedEnv noColor("NO_COLOR", optional(c.noColor));
    const auto settings = settingsFromEnvironment();
    EXPECT_EQ(settings.filter.defaultLevel, c.expected) << (c.level ? c.level : "(unset)");
    EXPECT_EQ(settings.colour, c.colour);
  }
}

TEST(LogLine, OneLineWithUtcTimeLevelTargetMessageAndFields) {
  // A local zone far from UTC shows whether the stamp is really UTC.
  struct ReadZoneAgain {
    ~ReadZoneAgain() { tzset(); }  // runs after TZ is restored below
  } readZoneAgain;
  const base::testing::ScopedEnv zone("TZ", "Asia/Tokyo");
  tzset();
  LogCapture capture;
  const auto before = std::time(nullptr);
  info(TARGET_SCHEDULER, "removed from scheduler", {{"job_id", "bj_1"}});
  event(Level::Debug, TARGET_SCHEDULER, "hidden at info");
  error(TARGET_EVENT_CONSUMER, "event_consumer: run create HTTP error",
        {{"job_id", "bj_2"}, {"status", 404}, {"body", "{\"error\":\"no\"}\nFAKE line"}});
  warn(TARGET_EVENT_CONSUMER, "event_consumer: no credentials yet, dropping event",
       {{"job_id", ""}});

  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  // "2026-01-05T19:00:00.123456Z" then the rest of the line.
  const std::string stampShape = "dddd-dd-ddTdd:dd:dd.ddddddZ";
  const auto& line = lines[0];
  ASSERT_GT(line.size(), stampShape.size());
  for (std::size_t i = 0; i < stampShape.size(); ++i) {
    if (stampShape[i] == 'd') {
      EXPECT_TRUE(line[i] >= '0' && line[i] <= '9') << line;
    } else {
      EXPECT_EQ(line[i], stampShape[i]) << line;
    }
  }
  EXPECT_EQ(line.substr(stampShape.size()),
            "  INFO zelvora_desktop_lib::scheduler: removed from scheduler job_id=bj_1");
  char hour[32];
  std::strftime(hour, sizeof hour, "%Y-%m-%dT%H", std::gmtime(&before));
  const auto after = std::time(nullptr);
  char hourAfter[32];
  std::strftime(hourAfter, sizeof hourAfter, "%Y-%m-%dT%H", std::gmtime(&after));
  const auto stampHour = line.substr(0, 13);
  EXPECT_TRUE(stampHour == hour || stampHour == hourAfter) << line;

  EXPECT_NE(lines[1].find(
                "ERROR zelvora_desktop_lib::event_consumer: event_consumer: run create HTTP error "
                "job_id=bj_2 status=404 body=\"{\\\"error\\\":\\\"no\\\"}\\nFAKE line\""),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find(" WARN zelvora_desktop_lib::event_consumer: event_consumer: no "
                          "credentials yet, dropping event job_id=\"\""),
            std::string::npos)
      << lines[2];
}

TEST(LogLine, ColoursTheLevelUnlessNoColor) {
  for (const bool colour : {true, false}) {
    testing::internal::CaptureStdout();
    setupLogging(LogSettings{Filter{}, colour});
    info(TARGET_SCHEDULER, "backup-jobs scheduler started");
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("backup-jobs scheduler started\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[") != std::string::npos, colour) << out;
  }
}

}  // namespace
}  // namespace zelvora::log
