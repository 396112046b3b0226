// The account's offsite target: an S3-compatible bucket that receives a copy
// of the local repository after each successful run, and from which a new
// device restores when the local disk is gone. The repository's content is
// encrypted by kopia before it leaves; the target's secret access key is the
// only secret here, and it stays in the core (sealed on disk, locked in
// memory, handed to kopia only through its environment).
//
// validateTarget checks what the accountant typed, field by field, with one
// stable code per field (details.field names it), and gives the normalised
// record: texts trimmed, a pasted "https://" or "http://" and a trailing "/"
// dropped from the endpoint (whether TLS is used is the record's own switch),
// and a prefix made a folder (ending in "/").
//
// Thread safety: plain values and pure functions.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/secret_bytes.h"
#include "core/kopia/repository.h"

namespace zelvora::offsite {

inline constexpr const char* OFFSITE_ENDPOINT_INVALID = "OFFSITE_ENDPOINT_INVALID";
inline constexpr const char* OFFSITE_BUCKET_INVALID = "OFFSITE_BUCKET_INVALID";
inline constexpr const char* OFFSITE_REGION_INVALID = "OFFSITE_REGION_INVALID";
inline constexpr const char* OFFSITE_PREFIX_INVALID = "OFFSITE_PREFIX_INVALID";
inline constexpr const char* OFFSITE_ACCESS_KEY_INVALID = "OFFSITE_ACCESS_KEY_INVALID";
inline constexpr const char* OFFSITE_SECRET_INVALID = "OFFSITE_SECRET_INVALID";
// A new target (or one whose key id changed) without its secret key.
inline constexpr const char* OFFSITE_SECRET_REQUIRED = "OFFSITE_SECRET_REQUIRED";

struct OffsiteTarget {
  std::string endpoint;  // host[:port]
  std::string bucket;
  std::string region;  // empty: not passed
  std::string prefix;  // empty: the bucket's root
  std::string accessKeyId;
  bool disableTls = false;

  // {endpoint, bucket, region, prefix, accessKeyId, disableTls}; no secret.
  [[nodiscard]] nlohmann::json toJson() const;
  // The members above from an object (absent texts empty, absent switch
  // false); not validated.
  static OffsiteTarget fromJson(const nlohmann::json& value);
  bool operator==(const OffsiteTarget&) const = default;
};

// The normalised target, or the first field that breaks its rule:
//   endpoint     host name, IPv4 address or [IPv6] address, optional :port
//                (1..65535), at most 253 characters; required
//   bucket       3..63 of a-z 0-9 . -, starting and ending with a letter or
//                digit, no "..", not an IPv4 address
//   region       optional; up to 64 of letters, digits, - and _
//   prefix       optional; up to 512 characters, no control characters, no
//                "\", not starting with "/", no "." or ".." part
//   accessKeyId  1..128 visible ASCII characters, no space
base::Result<OffsiteTarget> validateTarget(const OffsiteTarget& typed);
// 1..256 visible ASCII characters, no space (OFFSITE_SECRET_INVALID).
base::Result<void> validateSecret(const base::SecretBytes& secret);

// kopia's s3 back end for the target; the secret is moved into it.
kopia::KopiaRepoConfig s3Config(const OffsiteTarget& target, base::SecretBytes secret);

}  // namespace zelvora::offsite
