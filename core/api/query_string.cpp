/*
 * Builds the pieces of the service's URLs. Each QueryString::add overload turns its value into
 * text (integers in decimal, booleans as true/false, time points through isoUtc) and drops absent
 * values, so pairs_ holds raw text. Encoding happens only in toString, which form-encodes every
 * name and value as it joins them. formEncode and encodePathSegment share one escaping helper but
 * keep different byte sets literal.
 */
#include "core/api/query_string.h"

#include <cstdio>

namespace zelvora::api {
namespace {

// Upper-case hex digits, so escapes read "%2F", not "%2f", as the tests expect.
constexpr char HEX[] = "0123456789ABCDEF";

bool isAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void appendEscaped(std::string& out, unsigned char c) {
  out += '%';
  // High nibble, then low nibble: '/' (0x2F) gives "%2F"; taking unsigned char lets bytes above
  // 0x7F escape too, so "ş" gives "%C5%9F".
  out += HEX[c >> 4];
  out += HEX[c & 0x0F];
}

}  // namespace

QueryString& QueryString::add(std::string_view name, const std::optional<std::string>& value) {
  if (value) pairs_.emplace_back(std::string(name), *value);
  return *this;
}

QueryString& QueryString::add(std::string_view name, std::optional<std::int64_t> value) {
  if (value) pairs_.emplace_back(std::string(name), std::to_string(*value));
  return *this;
}

QueryString& QueryString::add(std::string_view name, std::optional<bool> value) {
  if (value) pairs_.emplace_back(std::string(name), *value ? "true" : "false");
  return *this;
}

QueryString& QueryString::add(std::string_view name, std::optional<std::chrono::system_clock::time_point> value) {
  if (value) pairs_.emplace_back(std::string(name), isoUtc(*value));
  return *this;
}

std::string QueryString::toString() const {
  std::string out;
  for (const auto& [name, value] : pairs_) {
    // The first pair opens with '?' and later ones with '&'; with no pairs the loop never runs and
    // the result is "".
    out += out.empty() ? '?' : '&';
    out += formEncode(name);
    out += '=';
    out += formEncode(value);
  }
  return out;
}

std::string formEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isAlphanumeric(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string encodePathSegment(std::string_view text) {
  // A segment of only dots ("." or "..") has every dot escaped to "%2E" so it cannot act as a
  // relative step; dots beside other characters, as in "job-1.2", stay.
  const bool onlyDots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = isAlphanumeric(c) || c == '-' || c == '_' || c == '!' || c == '~' || c == '*' ||
                            c == '\'' || c == '(' || c == ')' || (c == '.' && !onlyDots);
    if (unreserved) {
      out += ch;
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string isoUtc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto millis = floor<milliseconds>(time);
  const auto day = floor<days>(millis);
  const year_month_day date{day};
  const hh_mm_ss clock{millis - day};
  char text[40];
  // The time of day is the span since midnight, and subseconds counts milliseconds because millis
  // was floored to them; 09:30:05.007 prints "09:30:05.007Z".
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                static_cast<long long>(clock.seconds().count()), static_cast<long long>(clock.subseconds().count()));
  return text;
}

}  // namespace zelvora::api
