// The engine's offsite commands, each one kopia command line through the
// KopiaExecutor, the repository password in KOPIA_PASSWORD and the target's
// secret key in AWS_SECRET_ACCESS_KEY (never on the command line):
//
//   copy     --config-file C repository sync-to s3 <target> --json
//            [--max-upload-speed=BYTES_PER_SEC]
//            copies to the target only what it lacks, in the engine's write
//            order, so a copy stopped anywhere leaves a target whose every
//            snapshot restores; nothing is ever deleted there. The limit
//            (a job's, send_limit.h) holds all its uploads together.
//   bring    --config-file T repository connect s3 <target>, then
//   home     --config-file T repository sync-to filesystem --path=R --json:
//            a new device fills its empty local repository R from the target
//            (T is a connection file in a scratch folder, removed afterwards)
//
// Failures carry a stable code for the page: the engine's own for the
// target (OFFSITE_AUTH_FAILED, OFFSITE_BUCKET_NOT_FOUND, OFFSITE_UNREACHABLE,
// OFFSITE_TARGET_IN_USE for a bucket prefix that holds another repository,
// OFFSITE_FOREIGN_OBJECT for a listing with a name that is not the
// repository's),
// OFFSITE_WRONG_PASSWORD when the target's repository does not open with the
// account's password, OFFSITE_CANCELLED, and OFFSITE_SYNC_FAILED for the rest;
// details {engineCode, stderr} for the log.
//
// Thread safety: blocking calls; run them on a worker thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/cancel_token.h"
#include "base/error.h"
#include "base/secret_bytes.h"
#include "core/kopia/executor.h"
#include "core/offsite/offsite_target.h"

namespace zelvora::offsite {

inline constexpr const char* OFFSITE_AUTH_FAILED = "OFFSITE_AUTH_FAILED";
inline constexpr const char* OFFSITE_BUCKET_NOT_FOUND = "OFFSITE_BUCKET_NOT_FOUND";
inline constexpr const char* OFFSITE_UNREACHABLE = "OFFSITE_UNREACHABLE";
inline constexpr const char* OFFSITE_TARGET_IN_USE = "OFFSITE_TARGET_IN_USE";
// The storage listed a name the repository never gives an object: refused
// before anything was written (a hostile or damaged storage).
inline constexpr const char* OFFSITE_FOREIGN_OBJECT = "OFFSITE_FOREIGN_OBJECT";
inline constexpr const char* OFFSITE_WRONG_PASSWORD = "OFFSITE_WRONG_PASSWORD";
inline constexpr const char* OFFSITE_NO_REPOSITORY = "OFFSITE_NO_REPOSITORY";
inline constexpr const char* OFFSITE_CANCELLED = "OFFSITE_CANCELLED";
inline constexpr const char* OFFSITE_SYNC_FAILED = "OFFSITE_SYNC_FAILED";

struct CopySummary {
  std::uint64_t objectsCopied = 0;
  std::uint64_t bytesCopied = 0;
  std::uint64_t objectsSkipped = 0;
  std::uint64_t bytesSkipped = 0;
};

// The local repository behind `configFile`, copied to the target, sending at
// most `maxUploadBytesPerSec` (0: as fast as the link goes).
base::Result<CopySummary> copyToTarget(const kopia::KopiaExecutor& kopia, const std::string& configFile,
                                       const base::SecretBytes& repoPassword, const OffsiteTarget& target,
                                       const base::SecretBytes& secret, base::CancelToken* cancel = nullptr,
                                       std::uint64_t maxUploadBytesPerSec = 0);

// The target's repository copied into the empty folder `repoPath` (created
// by the engine; its parent must exist), through a connection file in
// `scratchDir`, which is removed whatever happens.
base::Result<CopySummary> bringHome(const kopia::KopiaExecutor& kopia, const std::string& scratchDir,
                                    const std::string& repoPath, const base::SecretBytes& repoPassword,
                                    const OffsiteTarget& target, const base::SecretBytes& secret,
                                    base::CancelToken* cancel = nullptr);

}  // namespace zelvora::offsite
