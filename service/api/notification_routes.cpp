// Notifications feed: newest first, optionally only unread, with the unread
// count; marking one read.
#include "records/notifications.h"
#include "service/api/notifications.h"
#include "service/api/routes.h"
#include "service/api/validation.h"
#include "service/common/ids.h"
#include "service/storage/database.h"

namespace zelvora::service {
namespace {

// Page size used when the query gives no limit.
constexpr int DEFAULT_NOTIFICATION_PAGE = 50;

// The column order here fixes the indexes notificationJson reads, so the two must change together.
const char* const NOTIFICATION_COLUMNS =
    "id, account_id, user_id, kind, channel, priority, subject, body, data, read_at, delivered_at, failed_at, "
    "created_at";

// Notifications this user sees: the account's, addressed to everyone or to them.
const char* const VISIBLE = " FROM notifications WHERE account_id = ?1 AND (user_id IS NULL OR user_id = ?2)";

// Absent optional text becomes JSON null, so the member is kept in the reply rather than dropped.
nlohmann::json orNull(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); }

// Builds the reply form of one row selected with NOTIFICATION_COLUMNS. data is stored as JSON text
// and parsed back into a value, so stored text that is not valid JSON makes parse throw.
nlohmann::json notificationJson(const Statement& row) {
  return {
      {"id", row.text(0)},
      {"account_id", orNull(row.optionalText(1))},
      {"user_id", orNull(row.optionalText(2))},
      {"kind", row.text(3)},
      {"channel", row.text(4)},
      {"priority", row.text(5)},
      {"subject", row.text(6)},
      {"body", row.text(7)},
      {"data", nlohmann::json::parse(row.text(8))},
      {"read_at", orNull(row.optionalText(9))},
      {"delivered_at", orNull(row.optionalText(10))},
      {"failed_at", orNull(row.optionalText(11))},
      {"created_at", row.text(12)},
  };
}

// Lists visible notifications newest first, together with the unread count of all visible ones,
// not only those on this page.
Result listNotifications(ServiceContext& ctx, RequestContext& req) {
  auto query = validQuery(req, records::listNotificationsQuerySchema(),
                          {{"limit", QueryKind::Integer}, {"only_unread", QueryKind::Text}});
  if (!query) return std::unexpected(query.error());
  const auto flag = query->find("only_unread");
  // only_unread is on for the string "true" or a boolean true; "1", "yes" or an absent member
  // leave it off.
  const bool onlyUnread = flag != query->end() && ((flag->is_string() && *flag == "true") || (flag->is_boolean() && flag->get<bool>()));
  const std::int64_t limit = intMember(*query, "limit", DEFAULT_NOTIFICATION_PAGE);
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    // VISIBLE's ?1 and ?2 are reused and ?3 and ?4 follow them. With the flag off, "?3 = 0" holds
    // for every row, so read notifications stay in. rowid breaks ties between equal created_at
    // values.
    auto page = conn.query(std::string("SELECT ") + NOTIFICATION_COLUMNS + VISIBLE +
                               " AND (?3 = 0 OR read_at IS NULL) ORDER BY created_at DESC, rowid DESC LIMIT ?4",
                           who.accountId, who.userId, onlyUnread, limit);
    nlohmann::json data = nlohmann::json::array();
    while (page.step()) data.push_back(notificationJson(page));
    // Counted in the same transaction as the page, so both see the same rows. For example, 120
    // unread with the default limit and only_unread on gives 50 items and unread_count 120.
    auto unread = conn.query(std::string("SELECT COUNT(*)") + VISIBLE + " AND read_at IS NULL", who.accountId, who.userId);
    unread.step();
    return Reply::json({{"data", std::move(data)}, {"unread_count", unread.int64(0)}});
  });
}

// Marks one visible notification read and returns it as stored.
Result markRead(ServiceContext& ctx, RequestContext& req) {
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    // The shared select makes both the existence check and the reread apply the visibility filter.
    auto select = [&] {
      return conn.query(std::string("SELECT ") + NOTIFICATION_COLUMNS + VISIBLE + " AND id = ?3", who.accountId,
                        who.userId, req.param("id"));
    };
    // Another account's notification, or one addressed to a different user, gives the same 404 as
    // an unknown id.
    if (!select().step()) {
      return std::unexpected(
          ApiError{404, "NOTIFICATION_NOT_FOUND", "Bildirim bulunamadı.", "Notification not found.", {}});
    }
    // Reading twice keeps the first read time.
    conn.run("UPDATE notifications SET read_at = COALESCE(read_at, ?) WHERE id = ?", isoTime(req.now), req.param("id"));
    // Reread after the update, so read_at in the reply is the stored one; on a repeat read that is
    // the earlier time.
    auto row = select();
    row.step();
    return Reply::json({{"data", notificationJson(row)}});
  });
}

// A device of the account reports something its users should see (a backup
// firing the program missed, a restore drill that failed). Addressed to the
// whole account.
Result postNotification(ServiceContext& ctx, RequestContext& req) {
  // All body checks run before the transaction, so a refused request touches no table.
  auto body = req.jsonBody();
  if (!body) return std::unexpected(body.error());
  if (!body->is_object()) return std::unexpected(memberError("", "Nesne bekleniyor"));
  // Accepts a non-empty string of at most max bytes. Length is counted by std::string size, so
  // each multi-byte UTF-8 letter uses more than one.
  const auto text = [&](const char* name, std::size_t max) -> std::expected<std::string, ApiError> {
    const auto it = body->find(name);
    if (it == body->end() || !it->is_string() || it->get<std::string>().empty() || it->get<std::string>().size() > max) {
      return std::unexpected(memberError(name, "1.." + std::to_string(max) + " karakterlik metin bekleniyor"));
    }
    return it->get<std::string>();
  };
  auto kind = text("kind", 50);
  if (!kind) return std::unexpected(kind.error());
  auto priority = text("priority", 10);
  if (!priority) return std::unexpected(priority.error());
  // priority is limited to three values after the length check.
  if (*priority != "info" && *priority != "warn" && *priority != "critical") {
    return std::unexpected(memberError("priority", "info, warn veya critical bekleniyor"));
  }
  auto subject = text("subject", 200);
  if (!subject) return std::unexpected(subject.error());
  auto message = text("body", 2000);
  if (!message) return std::unexpected(message.error());
  nlohmann::json data = nlohmann::json::object();
  // Missing or null data stores an empty object. Otherwise it must be an object whose compact JSON
  // text is at most 4000 bytes.
  if (const auto it = body->find("data"); it != body->end() && !it->is_null()) {
    if (!it->is_object() || it->dump().size() > 4000) {
      return std::unexpected(memberError("data", "En çok 4000 baytlık bir nesne bekleniyor"));
    }
    data = *it;
  }
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    // userId stays unset, so the notification reaches every user of the account; channel keeps its
    // default.
    NewNotification n;
    n.accountId = who.accountId;
    n.kind = *kind;
    n.priority = *priority;
    n.subject = *subject;
    n.body = *message;
    n.data = data;
    n.createdAt = req.now;
    const auto id = insertNotification(conn, n);
    // Read back by id alone, without VISIBLE, since the row was just inserted for this account.
    auto row = conn.query(std::string("SELECT ") + NOTIFICATION_COLUMNS + " FROM notifications WHERE id = ?", id);
    row.step();
    return Reply::json({{"data", notificationJson(row)}}, 201);
  });
}

}  // namespace

// Inserts one row and returns the new id, which newId derives from createdAt. delivered_at is also
// set to the creation time, failed_at is left out, and an unset readAt stores NULL.
std::string insertNotification(const Connection& conn, const NewNotification& n) {
  const std::string id = newId(NOTIFICATION_ID, n.createdAt);
  conn.run(
      "INSERT INTO notifications(id, account_id, user_id, kind, channel, priority, subject, body, data, read_at, "
      "delivered_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      id, n.accountId, n.userId, n.kind, n.channel, n.priority, n.subject, n.body, n.data.dump(),
      n.readAt ? std::optional(isoTime(*n.readAt)) : std::nullopt, isoTime(n.createdAt), isoTime(n.createdAt));
  return id;
}

void addNotificationRoutes(Router& router, ServiceContext& ctx) {
  // All three routes are registered with Access::Token; req.who() supplies the account and user
  // that each handler filters by.
  router.add("GET", "/v1/notifications", Access::Token, [&ctx](RequestContext& req) { return listNotifications(ctx, req); });
  router.add("POST", "/v1/notifications", Access::Token, [&ctx](RequestContext& req) { return postNotification(ctx, req); });
  router.add("POST", "/v1/notifications/:id/read", Access::Token, [&ctx](RequestContext& req) { return markRead(ctx, req); });
}

}  // namespace zelvora::service
