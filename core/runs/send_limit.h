// SendLimit: how fast the offsite copy after a job's run may send, from the
// job's bandwidth record and the time of day in the job's zone.
//
// Office hours: the job's record gives two limits, one for office hours and
// one for the rest, but no hours. A job with a backup window says when the
// office is away (the window is where its backups belong), so office hours
// are every hour outside the window, any day. A job without a window gets
// the accounting office's working week: Monday to Friday, 09:00 to 18:00 (the
// end is not inside), in the job's zone; evenings, nights and weekends are
// after hours. An unknown zone counts as the default zone.
//
// The backup itself writes to the local repository and sends nothing over
// the network, so no limit applies to it; only the copy is limited.
//
// Thread safety: pure functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/runs/job_plan.h"

namespace zelvora::runs {

struct SendLimit {
  bool officeHours = false;
  double mbps = 0;                   // the job's figure for that time; 0: no limit
  std::uint64_t bytesPerSecond = 0;  // what the engine takes; 0: no limit
};

// Whether `at` falls in the job's office hours (see above).
bool isOfficeHours(const JobPlan& job, std::chrono::system_clock::time_point at);

// The limit for a copy starting at `at`: the job's office or after-hours
// figure, as bytes per second (1 Mbps = 125 000 bytes a second, rounded; a
// tiny limit is at least 1 byte a second, never none).
SendLimit sendLimitAt(const JobPlan& job, std::chrono::system_clock::time_point at);

// The run log's line for a backup of a job with a limit: the backup wrote to
// the local repository and sent nothing over the network.
inline constexpr const char* LOCAL_BACKUP_SENDS_NOTHING =
    "Bant genişliği: yedek yerel depoya yazıldı, ağ üzerinden bir şey gönderilmedi; sınır yedeğe uygulanmadı, "
    "ardından gelen uzak kopyaya uygulanır.";

// The run log's line on what the offsite copy that follows is held to.
std::string sendLimitLine(const SendLimit& limit);

}  // namespace zelvora::runs
