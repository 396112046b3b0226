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

constexpr int DEFAULT_NOTIFICATION_PAGE = 50;

const char* const NOTIFICATION_COLUMNS =
    "id, account_id, user_id, kind, channel, priority, subject, body, data, read_at, delivered_at, failed_at, "
    "created_at";

// Notifications this user sees: the account's, addressed to everyone or to them.
const char* const VISIBLE = " FROM notifications WHERE account_id = ?1 AND (user_id IS NULL OR user_id = ?2)";

nlohmann::json orNull(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); }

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

Result listNotifications(ServiceContext& ctx, RequestContext& req) {
  auto query = validQuery(req, records::listNotificationsQuerySchema(),
                          {{"limit", QueryKind::Integer}, {"only_unread", QueryKind::Text}});
  if (!query) return std::unexpected(query.error());
  const auto flag = query->find("only_unread");
  const bool onlyUnread = flag != query->end() && ((flag->is_string() && *flag == "true") || (flag->is_boolean() && flag->get<bool>()));
  const std::int64_t limit = intMember(*query, "limit", DEFAULT_NOTIFICATION_PAGE);
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    auto page = conn.query(std::string("SELECT ") + NOTIFICATION_COLUMNS + VISIBLE +
                               " AND (?3 = 0 OR read_at IS NULL) ORDER BY created_at DESC, rowid DESC LIMIT ?4",
                           who.accountId, who.userId, onlyUnread, limit);
    nlohmann::json data = nlohmann::json::array();
    while (page.step()) data.push_back(notificationJson(page));
    auto unread = conn.query(std::string("SELECT COUNT(*)") + VISIBLE + " AND read_at IS NULL", who.accountId, who.userId);
    unread.step();
    return Reply::json({{"data", std::move(data)}, {"unread_count", unread.int64(0)}});
  });
}

Result markRead(ServiceContext& ctx, RequestContext& req) {
  return ctx.db.transaction([&](Connection& conn) -> Result {
    const auto& who = req.who();
    auto select = [&] {
      return conn.query(std::string("SELECT ") + NOTIFICATION_COLUMNS + VISIBLE + " AND id = ?3", who.accountId,
                        who.userId, req.param("id"));
    };
    if (!select().step()) {
      return std::unexpected(
          ApiError{404, "NOTIFICATION_NOT_FOUND", "Bildirim bulunamadı.", "Notification not found.", {}});
    }
    // Reading twice keeps the first read time.
    conn.run("UPDATE notifications SET read_at = COALESCE(read_at, ?) WHERE id = ?", isoTime(req.now), req.param("id"));
    auto row = select();
    row.step();
    return Reply::json({{"data", notificationJson(row)}});
  });
}

}  // namespace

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
  router.add("GET", "/v1/notifications", Access::Token, [&ctx](RequestContext& req) { return listNotifications(ctx, req); });
  router.add("POST", "/v1/notifications/:id/read", Access::Token, [&ctx](RequestContext& req) { return markRead(ctx, req); });
}

}  // namespace zelvora::service
