/*
 * Validates parsed kopia JSON against the record shapes the bridge reads and returns the first
 * problem as "path: what" text. The helpers build dotted field paths. ZELVORA_CHECK returns at the
 * first failing check, so check order decides which problem is reported. Fields not named are
 * ignored.
 */
#include "core/kopia/kopia_records.h"

#include <array>
#include <string_view>

namespace zelvora::kopia {
namespace {

using nlohmann::json;
using Check = std::expected<void, std::string>;

Check fail(std::string_view path, std::string_view what) {
  return std::unexpected(std::string(path) + ": " + std::string(what));
}

// join("source", "host") gives "source.host"; join("", "id") gives "id".
std::string join(std::string_view parent, std::string_view field) {
  return parent.empty() ? std::string(field) : std::string(parent) + "." + std::string(field);
}

// An empty path means the document root and is reported under a fixed root label.
Check requireObject(const json& v, std::string_view path) {
  return v.is_object() ? Check{} : fail(path.empty() ? "(kök)" : path, "nesne bekleniyor");
}

// A text field; `required` and `minLength` as the record says.
Check text(const json& obj, std::string_view parent, const char* field, bool required, std::size_t minLength = 0) {
  // A missing optional field passes; a present one must be a string. minLength counts bytes, so 1
  // only rules out "".
  const auto it = obj.find(field);
  if (it == obj.end()) {
    return required ? fail(join(parent, field), "zorunlu") : Check{};
  }
  if (!it->is_string()) {
    return fail(join(parent, field), "metin bekleniyor");
  }
  if (it->get_ref<const std::string&>().size() < minLength) {
    return fail(join(parent, field), "en az " + std::to_string(minLength) + " karakter olmalı");
  }
  return {};
}

// Any JSON number passes, negatives and fractions included.
Check optionalNumber(const json& obj, std::string_view parent, const char* field) {
  const auto it = obj.find(field);
  if (it != obj.end() && !it->is_number()) {
    return fail(join(parent, field), "sayı bekleniyor");
  }
  return {};
}

// Evaluates its check once and returns that failure unchanged, so it fits only functions returning
// Check; it is undefined at the end of the file.
#define ZELVORA_CHECK(expr)     \
  if (auto r_ = (expr); !r_) {  \
    return r_;                  \
  }

}  // namespace

// id and startTime must be non-empty strings, and source must be an object with string host and
// path (these may be empty). Other fields are optional but typed when present.
Check validateKopiaSnapshot(const json& v) {
  ZELVORA_CHECK(requireObject(v, ""));
  ZELVORA_CHECK(text(v, "", "id", true, 1));
  const auto source = v.find("source");
  // Looked up by hand because text() checks strings only, and a missing object has to be "zorunlu"
  // too.
  if (source == v.end()) {
    return fail("source", "zorunlu");
  }
  ZELVORA_CHECK(requireObject(*source, "source"));
  ZELVORA_CHECK(text(*source, "source", "host", true));
  ZELVORA_CHECK(text(*source, "source", "userName", false));
  ZELVORA_CHECK(text(*source, "source", "path", true));
  ZELVORA_CHECK(text(v, "", "description", false));
  ZELVORA_CHECK(text(v, "", "startTime", true, 1));
  ZELVORA_CHECK(text(v, "", "endTime", false));
  if (const auto root = v.find("rootEntry"); root != v.end()) {
    ZELVORA_CHECK(requireObject(*root, "rootEntry"));
    ZELVORA_CHECK(text(*root, "rootEntry", "type", false));
    ZELVORA_CHECK(text(*root, "rootEntry", "name", false));
    if (const auto summ = root->find("summ"); summ != root->end()) {
      ZELVORA_CHECK(requireObject(*summ, "rootEntry.summ"));
      for (const char* f : {"size", "files", "symlinks", "dirs"}) {
        ZELVORA_CHECK(optionalNumber(*summ, "rootEntry.summ", f));
      }
    }
  }
  if (const auto tags = v.find("tags"); tags != v.end()) {
    ZELVORA_CHECK(requireObject(*tags, "tags"));
    // Every tag value must be a string, reported as "tags.<key>".
    for (const auto& [key, value] : tags->items()) {
      if (!value.is_string()) {
        return fail("tags." + key, "metin bekleniyor");
      }
    }
  }
  ZELVORA_CHECK(text(v, "", "rootID", false));
  return {};
}

Check validateKopiaSnapshotList(const json& v) {
  if (!v.is_array()) {
    return fail("(kök)", "dizi bekleniyor");
  }
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Prefixes the element's index: a bad host in the third snapshot reads "[2].source.host: …".
    if (auto r = validateKopiaSnapshot(v[i]); !r) {
      return std::unexpected("[" + std::to_string(i) + "]." + r.error());
    }
  }
  return {};
}

Check validateKopiaRepositoryStatus(const json& v) {
  ZELVORA_CHECK(requireObject(v, ""));
  ZELVORA_CHECK(text(v, "", "configFile", false));
  // storage is optional, but when present its type is required.
  if (const auto storage = v.find("storage"); storage != v.end()) {
    ZELVORA_CHECK(requireObject(*storage, "storage"));
    ZELVORA_CHECK(text(*storage, "storage", "type", true));
  }
  ZELVORA_CHECK(text(v, "", "uniqueID", false));
  ZELVORA_CHECK(text(v, "", "description", false));
  if (const auto fv = v.find("formatVersion"); fv != v.end() && !fv->is_string() && !fv->is_number()) {
    return fail("formatVersion", "metin veya sayı bekleniyor");
  }
  return {};
}

Check validateKopiaRetentionPolicy(const json& v) {
  ZELVORA_CHECK(requireObject(v, ""));
  for (const char* f : {"keepLatest", "keepHourly", "keepDaily", "keepWeekly", "keepMonthly", "keepAnnual"}) {
    const auto it = v.find(f);
    if (it == v.end()) {
      continue;
    }
    // Signed values are checked for sign: 7 passes, −1 fails, and fractions like 1.5 fail.
    if (!(it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0))) {
      return fail(f, "negatif olmayan tam sayı bekleniyor");
    }
  }
  return {};
}

#undef ZELVORA_CHECK

}  // namespace zelvora::kopia
