/*
 * Defines the unlock-attempt status reply and the attempt body; the body is strict with only the
 * success flag, and the reply requires all four members.
 */
#include "records/unseal.h"

namespace zelvora::records {

const Schema& masterUnsealStatusSchema() {
  static const Schema s = Schema::object({
      {"locked", Schema::boolean()},
      {"recent_failure_count", Schema::integer().min(0)},
      {"window_minutes", Schema::integer().min(1)},
      {"retry_after_seconds", Schema::integer().nullable()},
  });
  return s;
}

const Schema& masterUnsealAttemptBodySchema() {
  static const Schema s = Schema::object({{"success", Schema::boolean()}}).strict();
  return s;
}

}  // namespace zelvora::records
