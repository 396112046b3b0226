#include "records/notifications.h"

namespace zelvora::records {

// Accepts anything until the record is declared.
const Schema& notificationPrioritySchema() { static const Schema s = Schema::any(); return s; }
const Schema& desktopNotificationSchema() { static const Schema s = Schema::any(); return s; }
const Schema& notificationsFeedSchema() { static const Schema s = Schema::any(); return s; }
const Schema& listNotificationsQuerySchema() { static const Schema s = Schema::any(); return s; }

}  // namespace zelvora::records
