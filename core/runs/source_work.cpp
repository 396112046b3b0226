/*
 * backUpSources and dryRunSources walk a job's sources in order and record each problem in the
 * shared RunOutcome, then go on to the next source, so one bad source fails the run without hiding
 * the others. A source is used only when usableFolder accepts its kind, its absolute path and an
 * existing directory. Real runs snapshot each folder through kopia::createSnapshot with the job's
 * tags and exclusions, add its totals, report run-wide progress and may register the snapshot with
 * the service; dry runs only count regular files. Both stop and mark the outcome cancelled once
 * the work's cancel flag is set.
 */
#include "core/runs/source_work.h"

#include <filesystem>
#include <system_error>

#include "base/file_ops.h"
#include "core/flows/snapshot_record.h"
#include "core/kopia/snapshot_create.h"
#include "core/runs/send_limit.h"

namespace zelvora::runs {
namespace {

namespace fs = std::filesystem;

// The error_code form gives false for a missing or unreachable path instead of throwing.
bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

// The folder of a source, or the reason the run cannot back it up.
bool usableFolder(const SourcePlan& source, RunOutcome& outcome) {
  // Checked in order kind, absolute path, existence; the first that fails is recorded and the
  // later ones are skipped. An empty kind is reported with a fixed placeholder text.
  if (source.kind != SOURCE_KIND_FOLDER) {
    outcome.fail(SOURCE_KIND_UNSUPPORTED,
                 "Bu kaynak türü bu cihazda yedeklenemiyor: " + (source.kind.empty() ? "(türü yok)" : source.kind));
    return false;
  }
  if (!fs::path(source.path).is_absolute()) {
    outcome.fail(SOURCE_INVALID, "Kaynak klasörün yolu mutlak değil: " + source.path);
    return false;
  }
  if (!isFolder(source.path)) {
    outcome.fail(SOURCE_MISSING, "Kaynak klasör bulunamadı: " + source.path);
    return false;
  }
  return true;
}

// The job's limit is for what goes over the network: the offsite copy after
// the run (send_limit.h), never the local repository.
void noteTheBandwidthLimit(const JobPlan& job, RunOutcome& outcome) {
  // Only a log line; this backup itself is not slowed.
  if (job.bandwidth.limited()) outcome.log.push_back(LOCAL_BACKUP_SENDS_NOTHING);
}

// The last line the engine wrote before it failed, for the run's message.
std::string engineReason(const kopia::KopiaError& e) {
  // The text after the last newline of stderr, or all of it when there is no newline; without
  // stderr, the cause text, else the error's message.
  if (e.stderrText && !e.stderrText->empty()) {
    const auto& text = *e.stderrText;
    const auto start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
  }
  return e.causeText.value_or(e.message);
}

}  // namespace

void backUpSources(const JobPlan& job, const SourceWork& work, RunOutcome& outcome) {
  noteTheBandwidthLimit(job, outcome);
  const auto tags = snapshotTags(job);
  // Lets the progress callback report run-wide totals: with 100 bytes from earlier sources and 40
  // reported by the engine for this one, it reports 140.
  WorkProgress before;  // totals of the sources already done
  for (const auto& source : job.sources) {
    // Checked before each source, so a cancel between sources starts no further snapshot.
    if (work.cancel != nullptr && work.cancel->cancelled()) {
      outcome.cancel();
      return;
    }
    if (!usableFolder(source, outcome)) continue;
    kopia::CreateSnapshotInput input{.sourceDir = source.path, .configFile = work.repo.configFile,
                                     .repoPassword = &work.repo.password, .tags = tags,
                                     .excludePatterns = job.excludePatterns, .cancel = work.cancel};
    auto made = kopia::createSnapshot(work.kopia, input, [&](const kopia::EngineProgress& p) {
      if (!work.onProgress) return;
      work.onProgress({before.bytesDone + p.bytesDone.value_or(0), before.filesDone + p.filesDone.value_or(0)});
    });
    if (!made) {
      // An engine cancel ends the whole run as cancelled rather than as a failure of this source.
      if (made.error().code == kopia::KOPIA_CANCELLED) {
        outcome.cancel();
        return;
      }
      outcome.fail(BACKUP_FAILED, source.path + ": " + engineReason(made.error()));
      continue;
    }
    outcome.bytesProcessed += made->sizeOriginal;
    outcome.bytesUploaded += made->storedBytes;
    outcome.fileCount += made->files;
    // Updated only after a source completes, so the next source's progress starts from these
    // totals.
    before = {outcome.bytesProcessed, outcome.fileCount};
    if (work.onProgress) work.onProgress(before);
    if (made->skippedCount > 0) {
      // One warning per source, plus one log line per skipped item.
      outcome.warn(FILES_SKIPPED, std::to_string(made->skippedCount) + " öğe okunamadı ve yedeğe alınmadı: " + source.path);
      for (const auto& item : made->skipped) outcome.log.push_back("okunamadı: " + item);
    }
    // serviceId stays empty unless registration returns an id.
    MadeSnapshot record{made->id, source.path, ""};
    if (work.registerSnapshot) {
      auto body = flows::snapshotRecordBody(*made, source.path, work.repo.providerPath);
      body["metadata"]["job_id"] = job.id;
      auto registered = work.registerSnapshot(body);
      if (registered) {
        record.serviceId = *registered;
      } else {
        // A registration failure is only a warning; the snapshot is still recorded below.
        outcome.warn(SNAPSHOT_NOT_REGISTERED, "Yedek alındı ama sunucuya kaydedilemedi (" + registered.error().code +
                                                  "): " + registered.error().message);
      }
    }
    outcome.snapshots.push_back(std::move(record));
  }
}

void dryRunSources(const JobPlan& job, const SourceWork& work, RunOutcome& outcome) {
  noteTheBandwidthLimit(job, outcome);
  // The engine applies the patterns; the count here walks every file, so it
  // says it is an upper bound rather than pretend to be exact.
  if (!job.excludePatterns.empty()) {
    outcome.log.push_back("Not: deneme sayımı hariç tutma desenlerini uygulamaz; gerçek yedek daha küçük olabilir.");
  }
  for (const auto& source : job.sources) {
    if (!usableFolder(source, outcome)) continue;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t unreadable = 0;
    std::error_code ec;
    // An error opening the folder sets ec, so the loop below does not run and the source is logged
    // with 0 files and 0 bytes.
    fs::recursive_directory_iterator it(source.path, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // Checked on every entry, so a long count stops promptly.
      if (work.cancel != nullptr && work.cancel->cancelled()) {
        outcome.cancel();
        return;
      }
      std::error_code entryError;
      // is_regular_file follows links, so is_symlink keeps links to files out of the count.
      if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
      const auto size = it->file_size(entryError);
      // A file whose size or readability cannot be had is counted as unreadable, not added to the
      // totals.
      if (entryError || !base::canRead(it->path())) {
        ++unreadable;
        continue;
      }
      ++files;
      bytes += size;
    }
    outcome.fileCount += files;
    outcome.bytesProcessed += bytes;
    outcome.log.push_back("Deneme: " + source.path + " — " + std::to_string(files) + " dosya, " +
                          std::to_string(bytes) + " bayt yedeklenecek");
    if (unreadable > 0) {
      outcome.warn(FILES_SKIPPED, std::to_string(unreadable) + " dosya okunamıyor: " + source.path);
    }
    // Reports the totals of all sources counted so far, once per source.
    if (work.onProgress) work.onProgress({outcome.bytesProcessed, outcome.fileCount});
  }
}

}  // namespace zelvora::runs
