/*
 * Validates and normalises an offsite target typed in the settings, and converts it to and from
 * JSON and into an S3 repository configuration for the engine. validateTarget builds a fresh
 * target field by field, trimming each, normalising the endpoint and checking bucket, region,
 * prefix and access key id. It returns the first failing field's error with a "field" detail
 * naming the input. validateSecret checks the secret on its own without trimming it. fromJson is
 * lenient, turning missing or wrong-typed fields into empty or false and leaving the checks to its
 * callers.
 */
#include "core/offsite/offsite_target.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zelvora::offsite {
namespace {

using nlohmann::json;

base::Error invalid(const char* code, const char* field, std::string message) {
  return base::Error::local(code, std::move(message), json{{"field", field}});
}

// Characters are passed to isspace as unsigned char, so bytes above 127 cannot reach it as
// negative values.
std::string trimmed(std::string_view text) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
// Plain ASCII ranges, unlike isAlnum, which goes through the C locale.
bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isVisibleAscii(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

bool startsWithNoCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != head[i]) return false;
  }
  return true;
}

bool isIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    const auto used = static_cast<std::size_t>(end - text.data());
    if (ec != std::errc{} || used == 0 || used > 3 || value > 255) return false;
    ++parts;
    text.remove_prefix(used);
    if (text.empty()) return parts == 4;
    if (text.front() != '.' || parts == 4) return false;
    text.remove_prefix(1);
  }
}

// A DNS name: labels of letters, digits and "-", not starting or ending with
// "-", joined by single dots.
bool isHostName(std::string_view host) {
  // At most 253 characters and 63 per label. An empty label fails, so "a..b" and a trailing dot
  // like "a." are refused, and underscores are refused too.
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  while (start <= host.size()) {
    const auto dot = host.find('.', start);
    const auto label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), [](char c) { return isAlnum(c) || c == '-'; })) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
  return false;
}

// Only the character set, a length of 2 to 45 and at least one ':' are checked, not the groups.
bool isIpv6Literal(std::string_view inside) {
  if (inside.size() < 2 || inside.size() > 45) return false;
  return std::all_of(inside.begin(), inside.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.'; }) &&
         inside.find(':') != std::string_view::npos;
}

// The whole text must be 1 to 5 digits with a value from 1 to 65535, so "0", "65536" and "" fail.
bool validPort(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && !text.empty() && text.size() <= 5 && value >= 1 &&
         value <= 65535;
}

base::Result<std::string> normaliseEndpoint(std::string_view typed) {
  std::string text = trimmed(typed);
  if (startsWithNoCase(text, "https://")) {
    text.erase(0, 8);
  } else if (startsWithNoCase(text, "http://")) {
    text.erase(0, 7);
  }
  if (!text.empty() && text.back() == '/') text.pop_back();
  const auto bad = [] {
    return base::fail(invalid(OFFSITE_ENDPOINT_INVALID, "endpoint",
                              "the endpoint must be a host name or address with an optional :port"));
  };
  if (text.empty() || text.size() > 253) return bad();
  std::string_view host = text;
  std::string_view port;
  // A bracketed IPv6 address returns as typed, brackets and port included, without the host-name
  // checks below.
  if (host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos || !isIpv6Literal(host.substr(1, close - 1))) return bad();
    const auto rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return bad();
      port = rest.substr(1);
      if (!validPort(port)) return bad();
    }
    return text;
  }
  // The last ':' splits off the port. An unbracketed IPv6 address therefore leaves a host with
  // colons, which fails below.
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (!validPort(port)) return bad();
  }
  if (!isIpv4(host) && !isHostName(host)) return bad();
  return text;
}

base::Result<void> checkBucket(const std::string& bucket) {
  const auto bad = [] {
    return base::fail(invalid(OFFSITE_BUCKET_INVALID, "bucket",
                              "the bucket name must be 3 to 63 of a-z, 0-9, '.' and '-', starting and ending "
                              "with a letter or digit"));
  };
  if (bucket.size() < 3 || bucket.size() > 63) return bad();
  if (!std::all_of(bucket.begin(), bucket.end(), [](char c) { return isLowerOrDigit(c) || c == '.' || c == '-'; })) {
    return bad();
  }
  if (!isLowerOrDigit(bucket.front()) || !isLowerOrDigit(bucket.back())) return bad();
  if (bucket.find("..") != std::string::npos || isIpv4(bucket)) return bad();
  return {};
}

base::Result<void> checkPrefix(const std::string& prefix) {
  const auto bad = [] {
    return base::fail(invalid(OFFSITE_PREFIX_INVALID, "prefix",
                              "the prefix must be a relative path of at most 512 characters without . or .. parts"));
  };
  // An empty prefix is allowed and gets no trailing slash from validateTarget.
  if (prefix.empty()) return {};
  if (prefix.size() > 512 || prefix.front() == '/' || prefix.find('\\') != std::string::npos) return bad();
  if (std::any_of(prefix.begin(), prefix.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
      })) {
    return bad();
  }
  std::size_t start = 0;
  while (start < prefix.size()) {
    auto slash = prefix.find('/', start);
    if (slash == std::string::npos) slash = prefix.size();
    const auto part = std::string_view(prefix).substr(start, slash - start);
    // An empty part is allowed only at the end, so "a/b/" passes while "a//b", "./x" and "a/../b"
    // fail.
    if (part == "." || part == ".." || (part.empty() && slash < prefix.size())) return bad();
    start = slash + 1;
  }
  return {};
}

}  // namespace

json OffsiteTarget::toJson() const {
  return {{"endpoint", endpoint}, {"bucket", bucket},           {"region", region},
          {"prefix", prefix},     {"accessKeyId", accessKeyId}, {"disableTls", disableTls}};
}

OffsiteTarget OffsiteTarget::fromJson(const json& value) {
  OffsiteTarget t;
  // A non-object yields all-empty fields. loadTarget then rejects it for the empty bucket.
  if (!value.is_object()) return t;
  const auto text = [&](const char* name) {
    const auto it = value.find(name);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  t.endpoint = text("endpoint");
  t.bucket = text("bucket");
  t.region = text("region");
  t.prefix = text("prefix");
  t.accessKeyId = text("accessKeyId");
  const auto tls = value.find("disableTls");
  // Only a JSON true turns TLS off. A string "true" or a missing field leaves it on.
  t.disableTls = tls != value.end() && tls->is_boolean() && tls->get<bool>();
  return t;
}

base::Result<OffsiteTarget> validateTarget(const OffsiteTarget& typed) {
  OffsiteTarget t;
  // disableTls needs no check and is kept as typed.
  t.disableTls = typed.disableTls;
  auto endpoint = normaliseEndpoint(typed.endpoint);
  if (!endpoint) return std::unexpected(std::move(endpoint.error()));
  t.endpoint = std::move(*endpoint);

  t.bucket = trimmed(typed.bucket);
  if (auto ok = checkBucket(t.bucket); !ok) return std::unexpected(std::move(ok.error()));

  t.region = trimmed(typed.region);
  // An empty region passes.
  if (t.region.size() > 64 ||
      !std::all_of(t.region.begin(), t.region.end(), [](char c) { return isAlnum(c) || c == '-' || c == '_'; })) {
    return base::fail(invalid(OFFSITE_REGION_INVALID, "region",
                              "the region must be at most 64 of letters, digits, '-' and '_'"));
  }

  t.prefix = trimmed(typed.prefix);
  if (auto ok = checkPrefix(t.prefix); !ok) return std::unexpected(std::move(ok.error()));
  // The engine puts the prefix in front of every object name as it is: a
  // folder of its own in the bucket.
  if (!t.prefix.empty() && t.prefix.back() != '/') t.prefix += '/';

  // Must be 1 to 128 characters from 0x21 to 0x7E after trimming, so inner spaces fail.
  t.accessKeyId = trimmed(typed.accessKeyId);
  if (t.accessKeyId.empty() || t.accessKeyId.size() > 128 ||
      !std::all_of(t.accessKeyId.begin(), t.accessKeyId.end(),
                   [](char c) { return isVisibleAscii(static_cast<unsigned char>(c)); })) {
    return base::fail(invalid(OFFSITE_ACCESS_KEY_INVALID, "accessKeyId",
                              "the access key id must be 1 to 128 visible ASCII characters"));
  }
  return t;
}

base::Result<void> validateSecret(const base::SecretBytes& secret) {
  const auto bytes = reveal(secret);
  // The secret is not trimmed like the other fields, so a leading or trailing space fails this
  // check.
  if (bytes.empty() || bytes.size() > 256 || !std::all_of(bytes.begin(), bytes.end(), isVisibleAscii)) {
    return base::fail(invalid(OFFSITE_SECRET_INVALID, "secretAccessKey",
                              "the secret access key must be 1 to 256 visible ASCII characters"));
  }
  return {};
}

// The secret is taken by value and moved into the configuration, so the caller decides whether to
// copy or move its key.
kopia::KopiaRepoConfig s3Config(const OffsiteTarget& target, base::SecretBytes secret) {
  kopia::KopiaRepoConfig c;
  c.type = "s3";
  c.bucket = target.bucket;
  c.endpoint = target.endpoint;
  c.region = target.region;
  c.prefix = target.prefix;
  c.accessKeyId = target.accessKeyId;
  c.secretAccessKey = std::move(secret);
  c.disableTls = target.disableTls;
  return c;
}

}  // namespace zelvora::offsite
