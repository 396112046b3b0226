/*
 * Describes the JSON shapes of snapshot and repository status output, of retention counts and of
 * the repository back-end configuration, each built on first call as a function-local static and
 * returned by reference. The output shapes call open so that unlisted members are kept; the
 * retention and back-end shapes do not. Several shapes are built from others: the list wraps the
 * single snapshot, and the configuration union combines the filesystem and s3 shapes. A change to
 * one shape therefore reaches every shape built on it. C++ runs each static initialiser only once,
 * even when callers arrive at the same time.
 */
#include "records/kopia_output.h"

namespace zelvora::records {

namespace {
// Used wherever a value must hold at least one character: ids, the start time, paths, the bucket
// and the access keys.
Schema nonEmptyText() { return Schema::string().min(1); }
// Retention counts are optional whole numbers, and zero is allowed.
Schema keepCount() { return Schema::integer().min(0).optional(); }
}  // namespace

const Schema& kopiaSnapshotSchema() {
  // Sizes and counts are plain numbers, not integers, so fractional values pass. The root entry
  // below reuses this summary under "summ".
  static const Schema summary = Schema::object({
                                                   {"size", Schema::number().optional()},
                                                   {"files", Schema::number().optional()},
                                                   {"symlinks", Schema::number().optional()},
                                                   {"dirs", Schema::number().optional()},
                                               })
                                    .open();
  // Only id, source (with its host and path) and startTime are required, and only id and startTime
  // must be non-empty. Every other member may be missing.
  static const Schema s = Schema::object({
                                             {"id", nonEmptyText()},
                                             {"source", Schema::object({
                                                                           {"host", Schema::string()},
                                                                           {"userName", Schema::string().optional()},
                                                                           {"path", Schema::string()},
                                                                       })
                                                            .open()},
                                             {"description", Schema::string().optional()},
                                             {"startTime", nonEmptyText()},
                                             {"endTime", Schema::string().optional()},
                                             {"rootEntry", Schema::object({
                                                                              {"type", Schema::string().optional()},
                                                                              {"name", Schema::string().optional()},
                                                                              {"summ", summary.optional()},
                                                                          })
                                                               .open()
                                                               .optional()},
                                             {"tags", Schema::map(Schema::string()).optional()},
                                             {"rootID", Schema::string().optional()},
                                         })
                              .open();
  return s;
}

const Schema& kopiaSnapshotListSchema() {
  // Building this calls kopiaSnapshotSchema, so the single-snapshot static is always built before
  // this one.
  static const Schema s = Schema::array(kopiaSnapshotSchema());
  return s;
}

const Schema& kopiaRepositoryStatusSchema() {
  // formatVersion may be a string or a number. contentFormat and objectFormat may hold any value,
  // so their contents are not checked at all.
  static const Schema s =
      Schema::object({
                         {"configFile", Schema::string().optional()},
                         {"storage", Schema::object({{"type", Schema::string()}}).open().optional()},
                         {"uniqueID", Schema::string().optional()},
                         {"description", Schema::string().optional()},
                         {"formatVersion", Schema::unionOf({Schema::string(), Schema::number()}).optional()},
                         {"contentFormat", Schema::any().optional()},
                         {"objectFormat", Schema::any().optional()},
                     })
          .open();
  return s;
}

const Schema& kopiaRetentionPolicySchema() {
  // Each count is optional, so an object with none of them passes this shape.
  static const Schema s = Schema::object({
      {"keepLatest", keepCount()},
      {"keepHourly", keepCount()},
      {"keepDaily", keepCount()},
      {"keepWeekly", keepCount()},
      {"keepMonthly", keepCount()},
      {"keepAnnual", keepCount()},
  });
  return s;
}

const Schema& kopiaFilesystemRepoSchema() {
  // The literal type member is what separates the two back-end shapes inside
  // kopiaRepoConfigSchema.
  static const Schema s = Schema::object({
      {"type", Schema::literal("filesystem")},
      {"path", nonEmptyText()},
  });
  return s;
}

const Schema& kopiaS3RepoSchema() {
  // bucket and both access keys must be non-empty, while endpoint, region, prefix and disableTls
  // may be left out.
  static const Schema s = Schema::object({
      {"type", Schema::literal("s3")},
      {"bucket", nonEmptyText()},
      {"endpoint", Schema::string().optional()},
      {"region", Schema::string().optional()},
      {"prefix", Schema::string().optional()},
      {"accessKeyId", nonEmptyText()},
      {"secretAccessKey", nonEmptyText()},
      {"disableTls", Schema::boolean().optional()},
  });
  return s;
}

const Schema& kopiaRepoConfigSchema() {
  // The two members carry different type literals, so no value can fit both shapes.
  static const Schema s = Schema::unionOf({kopiaFilesystemRepoSchema(), kopiaS3RepoSchema()});
  return s;
}

}  // namespace zelvora::records
