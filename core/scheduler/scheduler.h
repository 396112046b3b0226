// The native scheduler of backup jobs: what fires scheduled backups while the
// program runs, whichever view is open.
//
//   (base/cron.h       six-field cron expressions, next firing in a job's zone)
//   cron_scheduler.h   the running scheduler: one entry per job, driven by a Clock
//   event_channel.h    firings -> run reporter (unbounded, many senders, one receiver)
//   job_records.h      the job fields read from the service's job list
//   scheduler_state.h  SchedulerState: slot, registry, credentials, event sender
//   commands.h         scheduler_start / _stop / _status / _sync_from_api
//   run_reporter.h     each firing is handed to the run executor (core/runs)
//
// Start-up (the shell): makeEventChannel(); a SchedulerState with the sender
// and a SystemClock; RunReporter::start with the state, the receiver and the
// run executor's firing handler; register the four commands. The schedule
// keeper (core/runs) starts, syncs and stops the scheduler with the session
// and the vault. Commands may be called from any worker thread
// (never the UI thread: the sync blocks for up to 15 s); the scheduler and the
// reporter run on threads of their own.
#pragma once

#include "core/scheduler/commands.h"
#include "base/cron.h"
#include "core/scheduler/cron_scheduler.h"
#include "core/scheduler/event_channel.h"
#include "core/scheduler/job_records.h"
#include "core/scheduler/run_reporter.h"
#include "core/scheduler/scheduler_state.h"
