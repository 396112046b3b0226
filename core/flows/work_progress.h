// WorkProgress: how far a long engine run (a backup, a restore, its
// verification) has come, as the backup and restore flows keep it and the
// page draws it: the percentage, bytes and files as the engine reports them,
// the file it finished last, and the time left, estimated here from the pace
// so far. A line without a percentage changes nothing, so a percentage once
// shown stays until a newer one arrives.
//
// Thread safety: a plain value; the flow guards its own copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "core/kopia/progress_line.h"

namespace zelvora::flows {

struct WorkProgress {
  std::optional<double> percent;  // 0..100; none until the engine reported one
  std::optional<std::uint64_t> bytesDone;
  std::optional<std::uint64_t> bytesTotal;
  std::optional<std::uint64_t> filesDone;
  std::optional<std::uint64_t> filesTotal;
  std::string currentFile;
  std::optional<long> secondsLeft;  // none until the pace can be told
  base::Clock::time_point started{};

  // Starts afresh at `now`.
  void restart(base::Clock::time_point now);
  // Takes one engine report; true when anything the page shows changed.
  bool apply(const kopia::EngineProgress& report, base::Clock::time_point now);
  // {percent, bytesDone, bytesTotal, filesDone, filesTotal, currentFile,
  //  secondsLeft}, null where unknown.
  [[nodiscard]] nlohmann::json toJson() const;
};

}  // namespace zelvora::flows
