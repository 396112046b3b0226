/*
 * Builds the notification record, the feed that wraps a list of them with an unread count, and the
 * list query, each once as a static. Timestamps reuse the shared timestamp schema, and the query
 * schema takes URL text through the coercion wrapper.
 */
#include "records/notifications.h"

#include "records/common.h"
#include "records/query_coercion.h"

namespace zelvora::records {

const Schema& notificationPrioritySchema() {
  static const Schema s = Schema::enumOf(NOTIFICATION_PRIORITIES);
  return s;
}

const Schema& desktopNotificationSchema() {
  static const Schema s = Schema::object({
      {"id", Schema::string()},
      {"account_id", Schema::string().nullable()},
      {"user_id", Schema::string().nullable()},
      {"kind", Schema::string()},
      {"channel", Schema::string()},
      {"priority", notificationPrioritySchema()},
      {"subject", Schema::string()},
      {"body", Schema::string()},
      {"data", anyObjectSchema()},
      {"read_at", isoTimestampSchema().nullable()},
      {"delivered_at", isoTimestampSchema().nullable()},
      {"failed_at", isoTimestampSchema().nullable()},
      {"created_at", isoTimestampSchema()},
  });
  return s;
}

const Schema& notificationsFeedSchema() {
  static const Schema s = Schema::object({
      {"data", Schema::array(desktopNotificationSchema())},
      {"unread_count", Schema::integer().min(0)},
  });
  return s;
}

const Schema& listNotificationsQuerySchema() {
  static const Schema s = Schema::object({
      {"limit", queryInteger(Schema::integer().min(1).max(100)).optional()},
      {"only_unread", Schema::enumOf({"true", "false"}).optional()},
  });
  return s;
}

}  // namespace zelvora::records
