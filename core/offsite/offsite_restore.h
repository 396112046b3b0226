// A new device restores from the offsite copy alone: with the account's
// master password unlocked (the repository password derives from it as on
// every device), the target's details and its secret key, the core fills the
// account's empty local repository folder from the target, connects the
// account's configuration file to it and remembers it, and keeps the target
// (secret sealed) so the device goes on copying there after its runs. From
// then on the device is as if it had never lost its disk: restores read the
// local repository, and the snapshot records at the service name snapshots
// that are in it.
//
// A folder that holds part of the same repository (a restore interrupted
// earlier) is completed; one that holds another repository is refused by the
// engine. Nothing is remembered unless the whole copy arrived.
//
// Thread safety: blocks for the whole copy; call from a worker thread.
#pragma once

#include <string>

#include "base/error.h"
#include "base/secret_bytes.h"
#include "core/kopia/executor.h"
#include "core/offsite/offsite_engine.h"
#include "core/offsite/offsite_target.h"
#include "core/vault/repo_lifecycle.h"

namespace zelvora::offsite {

struct RestoreFromOffsiteInput {
  std::string accountId;
  const base::SecretBytes* masterKey = nullptr;     // seals the secret; not owned
  const base::SecretBytes* repoPassword = nullptr;  // not owned
  OffsiteTarget target;                             // as typed; validated here
  const base::SecretBytes* secret = nullptr;        // not owned
  const kopia::KopiaExecutor* executor = nullptr;   // not owned
  base::CancelToken* cancel = nullptr;
};

struct RestoredFromOffsite {
  vault::ResolvedRepoPaths paths;
  CopySummary copied;
};

// The target's codes (offsite_target.h, offsite_engine.h), VAULT_* for the
// folders and the store, or OFFSITE_STORE_FAILED.
base::Result<RestoredFromOffsite> restoreFromOffsite(const RestoreFromOffsiteInput& input);

}  // namespace zelvora::offsite
