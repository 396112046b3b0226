// The service client: every call the desktop makes to the service's REST API.
//
// apiFetch (api_fetch.h) is the one request function: base URL, JSON headers,
// bearer token, error envelope, reply records. Over it, one small function per
// service operation, one file per resource: auth.h (login), master_kdf.h,
// unseal.h, backup_jobs.h, snapshots.h, restore_requests.h, notifications.h.
// Failures are ApiFailure values (api_error.h); nothing throws.
//
// The access token is handed in as a SecretBytes and leaves it only into the
// Authorization header; the session that owns it is core/session.
//
// Threads: every call blocks until the exchange ends and may run on any
// worker thread, several at once; never call from the UI thread. A
// CancelToken (http_client.h) lets another thread abort a call in flight.
#pragma once

#include "core/api/api_error.h"
#include "core/api/api_fetch.h"
#include "core/api/auth.h"
#include "core/api/backup_jobs.h"
#include "core/api/http_client.h"
#include "core/api/master_kdf.h"
#include "core/api/notifications.h"
#include "core/api/query_string.h"
#include "core/api/restore_requests.h"
#include "core/api/snapshots.h"
#include "core/api/unseal.h"
