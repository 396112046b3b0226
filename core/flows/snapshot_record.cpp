#include "core/flows/snapshot_record.h"

#include <openssl/evp.h>

#include <array>
#include <string_view>

#include "base/this_machine.h"

namespace zelvora::flows {
namespace {

constexpr std::size_t MAX_HOST = 200;

std::string sha256Hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(HEX[digest[i] >> 4U]);
    out.push_back(HEX[digest[i] & 0xFU]);
  }
  return out;
}

// kopia prints nanoseconds; the service keeps milliseconds.
std::string toMillis(const std::string& time) {
  const std::size_t dot = time.find('.');
  if (dot == std::string::npos || !time.ends_with('Z') || time.size() - dot < 5) return time;
  return time.substr(0, dot + 4) + "Z";
}

std::string hostName() {
  std::string host = base::hostName();
  return host.size() > MAX_HOST ? host.substr(0, MAX_HOST) : host;
}

}  // namespace

nlohmann::json snapshotRecordBody(const kopia::CreatedSnapshot& made, const std::string& source,
                                  const std::string& providerPath) {
  nlohmann::json body = {
      {"source_path", source},
      {"kopia_snapshot_id", made.id},
      {"manifest_hash", sha256Hex(made.record.dump())},
      {"size_original", std::to_string(made.sizeOriginal)},
      {"size_compressed", std::to_string(made.storedBytes)},
      {"size_deduplicated", std::to_string(made.newBytes)},
      {"file_count", made.files},
      {"provider_path", providerPath},
      {"started_at", toMillis(made.startTime)},
      {"completed_at", toMillis(made.endTime)},
  };
  if (const auto host = hostName(); !host.empty()) body["source_host"] = host;
  if (made.skippedCount > 0) body["metadata"] = {{"skipped_count", made.skippedCount}};
  return body;
}

}  // namespace zelvora::flows
