// Records of in-app notifications: the notification record
// (`DesktopNotification`) and the feed (`NotificationsFeed`).
//
// Thread safety: schemas are built once and immutable; call from any thread.
#pragma once

#include <array>
#include <string_view>

#include "records/schema.h"

namespace zelvora::records {

inline constexpr std::array<std::string_view, 3> NOTIFICATION_PRIORITIES = {"info", "warn", "critical"};

const Schema& notificationPrioritySchema();
const Schema& desktopNotificationSchema();
// {data: [notification], unread_count}.
const Schema& notificationsFeedSchema();
// Query of the list: limit (1..100), only_unread ("true"/"false"), optional.
const Schema& listNotificationsQuerySchema();

}  // namespace zelvora::records
