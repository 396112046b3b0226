// The shared record module: every wire record and body exchanged with the
// service, declared once with the schema combinators of records/schema.h, and
// the checks of Turkish identity numbers. Linked by the client's core and by
// the development service alike.
//
// Thread safety: every schema is built once and immutable; call from any
// thread.
#pragma once

#include "records/auth.h"
#include "records/backup_jobs.h"
#include "records/common.h"
#include "records/kopia_output.h"
#include "records/master_kdf.h"
#include "records/notifications.h"
#include "records/presets.h"
#include "records/restore_requests.h"
#include "records/schema.h"
#include "records/service_records.h"
#include "records/snapshots.h"
#include "records/storage.h"
#include "records/tax_id.h"
#include "records/unseal.h"
#include "records/update.h"
