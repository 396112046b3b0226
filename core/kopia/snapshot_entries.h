// Parts of a snapshot as the engine names them on its command line:
// "ID/Muhasebe 2024/Ocak ayı/fatura.xml" is the entry at that path below the
// snapshot's root. Restoring parts and checking them afterwards must agree on
// where each lies, so both take their arguments from entryArguments().
//
// Thread safety: pure functions.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zelvora::kopia {

// A path below a snapshot's root: names joined by "/", none empty, "." or
// "..", no leading or trailing "/".
bool isSnapshotPath(std::string_view path);

// The last name of a snapshot path ("fatura.xml").
std::string_view entryName(std::string_view path);

struct EntryArguments {
  std::vector<std::string> sources;  // "ID" or "ID/PATH" words
  std::string target;                // where the engine puts them
};

struct EntryFault {
  bool sameName = false;  // two paths end in the same name (they would share one place)
  std::string text;       // what is wrong, for the log
};

// The engine's words for `paths` of snapshot `snapshotId` going into
// `folder`, each under its own name (folder/<name>): with no paths the whole
// snapshot (its entries go into `folder`); one path is written as
// folder/<name>; several go into `folder` together. The fault
// for an empty id or folder, an id with "/" or a leading "-", a path that is
// not a snapshot path, or two paths with the same name.
std::expected<EntryArguments, EntryFault> entryArguments(const std::string& snapshotId,
                                                          const std::vector<std::string>& paths,
                                                          const std::string& folder);

}  // namespace zelvora::kopia
