/*
 * Defines the update manifest schema as one function-local static, built on its first call.
 */
#include "records/update.h"

#include "records/common.h"

namespace zelvora::records {

const Schema& updateManifestSchema() {
  // version needs three numeric parts plus an optional - or + suffix: 1.2.3-beta.1 passes, 1.2
  // fails.
  static const Schema s = Schema::object({
      {"version", Schema::string().min(1).max(64).pattern(R"(^\d+\.\d+\.\d+([-+][0-9A-Za-z.-]+)?$)",
                                                          "Sürüm 1.2.3 biçiminde olmalı")},
      {"url", urlSchema()},
      {"signature", Schema::string().min(1).max(8192)},
      {"notes", Schema::string().max(20000).optional()},
      {"pub_date", isoTimestampSchema().optional()},
  });
  return s;
}

}  // namespace zelvora::records
