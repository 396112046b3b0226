// Router: the service's route table. Maps a method and a path pattern
// ("/v1/backup-jobs/:id/runs") to a handler, marks which routes need a bearer
// token, and tells an unknown path (404) from a known path asked with the
// wrong method (405, with the methods it does take).
//
// Literal segments win over parameters, so "/v1/backup-jobs/presets" is not
// taken for a job id whatever the order of registration.
//
// Thread safety: build the table before serving; `match` is const and may then
// run on every request thread at once.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/common/time_text.h"
#include "service/http/api_error.h"

namespace httplib {
struct Request;
}

namespace zelvora::service {

// Deepest nesting of arrays and objects a request body may have; the records
// need a handful of levels.
inline constexpr int MAX_JSON_DEPTH = 64;

// Who is calling: the account and user behind a valid access token.
struct Principal {
  std::string accountId;
  std::string userId;
};

struct RequestContext {
  const httplib::Request& http;
  std::map<std::string, std::string, std::less<>> params;
  std::string requestId;
  TimePoint now;
  std::optional<Principal> principal;

  const Principal& who() const { return *principal; }
  const std::string& param(std::string_view name) const { return params.find(name)->second; }
  // The first value of a query parameter.
  std::optional<std::string> query(const std::string& name) const;
  // Names of all query parameters given.
  std::vector<std::string> queryNames() const;
  // The body as JSON: an empty body is the empty object; text that is not JSON,
  // or whose arrays and objects nest deeper than MAX_JSON_DEPTH, is a
  // VALIDATION_ERROR.
  std::expected<nlohmann::json, ApiError> jsonBody() const;
};

struct Reply {
  int status = 200;
  nlohmann::json body;  // ignored for 204
  std::vector<std::pair<std::string, std::string>> headers;
  // Raw bytes instead of JSON (package downloads).
  std::optional<std::string> raw;
  std::string rawContentType;

  static Reply json(nlohmann::json body, int status = 200) { return Reply{status, std::move(body), {}, {}, {}}; }
  static Reply noContent() { return Reply{204, nullptr, {}, {}, {}}; }
};

using Result = std::expected<Reply, ApiError>;
using Handler = std::function<Result(RequestContext&)>;

enum class Access { Public, Token };

class Router {
 public:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // ":name" captures one segment
    Access access;
    Handler handler;
  };

  struct Match {
    const Route* route = nullptr;  // null: no route for this method
    std::map<std::string, std::string, std::less<>> params;
    std::vector<std::string> allowed;  // methods the path does take (for 405)
  };

  // One row of the table as registered, for checks that walk every route.
  struct Entry {
    std::string method;
    std::string pattern;  // "/v1/backup-jobs/:id/runs"
    Access access;
  };

  void add(std::string method, std::string_view pattern, Access access, Handler handler);
  [[nodiscard]] Match match(std::string_view method, std::string_view path) const;
  [[nodiscard]] std::vector<Entry> table() const;

 private:
  std::vector<Route> routes_;
};

}  // namespace zelvora::service
