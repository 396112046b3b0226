#include "service/http/router.h"

#include <httplib.h>

#include <algorithm>

namespace zelvora::service {
namespace {

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) out.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Number of literal segments when the path matches the pattern, else none.
std::optional<int> literalScore(const std::vector<std::string>& pattern, const std::vector<std::string>& path) {
  if (pattern.size() != path.size()) return std::nullopt;
  int score = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i].starts_with(':')) continue;
    if (pattern[i] != path[i]) return std::nullopt;
    ++score;
  }
  return score;
}

// True when arrays and objects in the JSON text nest deeper than `limit`.
// Brackets inside strings do not count; for text that is not JSON the answer
// does not matter, as the parser refuses it anyway.
bool nestedDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> RequestContext::query(const std::string& name) const {
  if (!http.has_param(name.c_str())) return std::nullopt;
  return http.get_param_value(name.c_str());
}

std::vector<std::string> RequestContext::queryNames() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : http.params) names.push_back(name);
  return names;
}

std::expected<nlohmann::json, ApiError> RequestContext::jsonBody() const {
  if (http.body.find_first_not_of(" \t\r\n") == std::string::npos) return nlohmann::json::object();
  // Checked before any document is built: everything that walks a document
  // (validation, copying, freeing) recurses once per level, and a body of a
  // few hundred thousand levels would overflow a request thread's stack.
  if (nestedDeeperThan(http.body, MAX_JSON_DEPTH)) return std::unexpected(errors::nestedTooDeep(MAX_JSON_DEPTH));
  auto parsed = nlohmann::json::parse(http.body, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(errors::invalidJson());
  return parsed;
}

void Router::add(std::string method, std::string_view pattern, Access access, Handler handler) {
  routes_.push_back(Route{std::move(method), splitPath(pattern), access, std::move(handler)});
}

std::vector<Router::Entry> Router::table() const {
  std::vector<Entry> out;
  out.reserve(routes_.size());
  for (const auto& route : routes_) {
    std::string pattern;
    for (const auto& segment : route.segments) pattern += "/" + segment;
    out.push_back(Entry{route.method, pattern, route.access});
  }
  return out;
}

Router::Match Router::match(std::string_view method, std::string_view path) const {
  const auto segments = splitPath(path);
  const std::string_view wanted = method == "HEAD" ? std::string_view("GET") : method;
  Match result;
  int best = -1;
  for (const auto& route : routes_) {
    const auto score = literalScore(route.segments, segments);
    if (!score) continue;
    if (route.method != wanted) {
      if (std::find(result.allowed.begin(), result.allowed.end(), route.method) == result.allowed.end()) {
        result.allowed.push_back(route.method);
      }
      continue;
    }
    if (*score > best) {
      best = *score;
      result.route = &route;
    }
  }
  if (result.route) {
    result.params.clear();
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const auto& name = result.route->segments[i];
      if (name.starts_with(':')) result.params.emplace(name.substr(1), segments[i]);
    }
  }
  return result;
}

}  // namespace zelvora::service
