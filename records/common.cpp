/*
 * Defines the shared checks and schemas that the area files build on: prefixed identifiers, e-mail
 * addresses, ISO dates and times, SHA-256 digests, and counts. The is* functions do the text tests
 * with plain ASCII character classes. The schema functions wrap them with messages, and each
 * schema is built once as a function-local static. bigCountInputSchema and dateInputSchema also
 * transform their input, turning numbers into digit text and dates into ISO UTC text.
 */
#include "records/common.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "records/date_time.h"

namespace zelvora::records {

using nlohmann::json;

namespace {

// These classes cover ASCII only, so any non-ASCII byte fails them.
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isAsciiLetter(c) || isDigit(c); }
// Accepts digits and upper-case letters except I, L, O and U. Lower-case letters are rejected.
bool isCrockford(char c) {
  if (isDigit(c)) return true;
  if (c < 'A' || c > 'Z') return false;
  return c != 'I' && c != 'L' && c != 'O' && c != 'U';
}

}  // namespace

bool isPrefixedId(std::string_view text) {
  // The first underscore ends the prefix, so the prefix holds only lower-case letters and no
  // underscore. An empty text, or one starting with "_", fails here. For example, "acc_" followed
  // by 26 allowed characters passes, while "Acc_…" fails on the capital letter.
  const auto underscore = text.find('_');
  if (underscore == std::string_view::npos || underscore == 0) return false;
  for (std::size_t i = 0; i < underscore; ++i) {
    if (!isLower(text[i])) return false;
  }
  const auto ulid = text.substr(underscore + 1);
  if (ulid.size() != 26) return false;
  for (char c : ulid) {
    if (!isCrockford(c)) return false;
  }
  return true;
}

bool isValidEmail(std::string_view text) {
  if (text.size() > EMAIL_MAX_LENGTH) return false;
  // ".." anywhere in the text is rejected, in the domain as well as the local part.
  if (text.find("..") != std::string_view::npos) return false;
  const auto at = text.find('@');
  // The split uses the first "@". Any later "@" ends up in the domain, where the label or
  // top-level checks reject it. Because at is above 0, the local part is never empty, so front()
  // and back() are safe to call.
  if (at == std::string_view::npos || at == 0) return false;
  const auto local = text.substr(0, at);
  const auto domain = text.substr(at + 1);
  if (local.front() == '.') return false;
  for (char c : local) {
    if (!(isAlnum(c) || c == '_' || c == '\'' || c == '+' || c == '-' || c == '.')) return false;
  }
  const char last = local.back();
  // An apostrophe or dot may appear inside the local part but cannot end it.
  if (!(isAlnum(last) || last == '_' || last == '+' || last == '-')) return false;
  // One or more labels followed by a dot, then a final label of letters.
  const auto lastDot = domain.rfind('.');
  if (lastDot == std::string_view::npos) return false;
  const auto tld = domain.substr(lastDot + 1);
  if (tld.size() < 2) return false;
  for (char c : tld) {
    if (!isAsciiLetter(c)) return false;
  }
  // labels keeps the trailing dot, so each find() succeeds. "ornek.com." splits into "ornek" and
  // "com". An empty label, as in "a@.com", fails.
  std::string_view labels = domain.substr(0, lastDot + 1);
  while (!labels.empty()) {
    const auto dot = labels.find('.');
    const auto label = labels.substr(0, dot);
    if (label.empty() || !isAlnum(label.front())) return false;
    for (char c : label) {
      if (!(isAlnum(c) || c == '-')) return false;
    }
    labels.remove_prefix(dot + 1);
  }
  return true;
}

// isIsoTimestamp and isIsoDate differ only in the flag they pass to parseIsoDateTime.
bool isIsoTimestamp(std::string_view text) { return parseIsoDateTime(text, false).has_value(); }

bool isIsoDate(std::string_view text) { return parseIsoDateTime(text, true).has_value(); }

const Schema& prefixedIdSchema() {
  static const Schema s = Schema::string().check(isPrefixedId, std::string(PREFIXED_ID_MESSAGE));
  return s;
}

const Schema& looseIdSchema() {
  static const Schema s = Schema::string().min(1).max(64);
  return s;
}

const Schema& digestSchema() {
  static const Schema s = Schema::string().length(64, "SHA-256 özeti 64 karakter olmalı")
                              .pattern("^[0-9a-f]{64}$", "SHA-256 özeti küçük harfli onaltılık olmalı");
  return s;
}

const Schema& countSchema() {
  // MAX_SAFE_INTEGER (2^53 - 1) converts to double exactly, so the upper bound loses nothing.
  static const Schema s = Schema::integer().min(0).max(static_cast<double>(MAX_SAFE_INTEGER));
  return s;
}

const Schema& bigCountSchema() {
  static const Schema s = Schema::string().min(1, "Ondalık rakamlardan oluşan bir sayı metni olmalı")
                              .pattern("^[0-9]+$", "Ondalık rakamlardan oluşan bir sayı metni olmalı");
  return s;
}

const Schema& bigCountInputSchema() {
  static const Schema s = bigCountSchema().transform(
      [](const json& value) -> json {
        // Whole non-negative numbers become decimal text. For example, 42 becomes "42", and the
        // float 42.0 also becomes "42".
        if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
        if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
          return std::to_string(value.get<std::int64_t>());
        }
        if (value.is_number_float()) {
          const double d = value.get<double>();
          // A float is converted only when it is finite, non-negative, whole and below 9.0e15.
          // That limit lies under 2^53, so the int64 cast is exact. Values such as 1.5, -3 or very
          // large floats are returned unchanged.
          if (std::isfinite(d) && d >= 0 && std::floor(d) == d && d < 9.0e15) {
            return std::to_string(static_cast<std::int64_t>(d));
          }
        }
        return value;
      },
      true);
  return s;
}

const Schema& emailSchema() {
  static const Schema s = Schema::string()
                              .max(static_cast<double>(EMAIL_MAX_LENGTH), "E-posta adresi en fazla 254 karakter olmalı")
                              .check(isValidEmail, "Geçerli bir e-posta adresi girin");
  return s;
}

const Schema& isoTimestampSchema() {
  static const Schema s = Schema::string().check(isIsoTimestamp, "ISO 8601 tarih-saat metni olmalı");
  return s;
}

const Schema& isoDateSchema() {
  static const Schema s = Schema::string().check(isIsoDate, "ISO 8601 tarih metni olmalı");
  return s;
}

const Schema& dateInputSchema() {
  static const Schema s = Schema::string()
                              .check(isIsoDate, "Geçerli bir tarih olmalı")
                              .transform([](const json& value) -> json {
                                // When toIsoUtc yields no result, the value is returned as given.
                                auto iso = toIsoUtc(value);
                                return iso ? json(*iso) : value;
                              },
                                         true)
                              .requiredMessage("Tarih gerekli");
  return s;
}

const Schema& urlSchema() {
  static const Schema s =
      Schema::string().pattern(R"(^https?://[^\s/?#@]+(?:[/?#]\S*)?$)", "Geçerli bir adres (http/https) olmalı", true);
  return s;
}

const Schema& anyObjectSchema() {
  // Accepts an object whose member values are all checked by Schema::any().
  static const Schema s = Schema::map(Schema::any());
  return s;
}

}  // namespace zelvora::records
