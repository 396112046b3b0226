/*
 * Builds the schemas for key-derivation parameters, base64 byte strings, the bodies of the
 * key-derivation calls and the two recovery key text forms, each once as a function-local static.
 * The parameter schema and the base64 schema are reused inside the reply shapes, so their bounds
 * hold wherever a reply is checked. Only the parameter record and the POST body are made strict.
 */
#include "records/master_kdf.h"

#include "records/common.h"

namespace zelvora::records {

const Schema& kdfParamsSchema() {
  static const Schema s = Schema::object({
                                             {"version", Schema::integer().min(1)},
                                             {"algorithm", Schema::literal("argon2id", "Algoritma \"argon2id\" olmalı")},
                                             {"m", Schema::integer().min(8192).max(1048576)},
                                             {"t", Schema::integer().min(1).max(10)},
                                             {"p", Schema::integer().min(1).max(16)},
                                         })
                              .strict();
  return s;
}

const Schema& base64Schema() {
  static const Schema s = Schema::string()
                              .min(1, std::string(BASE64_MESSAGE))
                              .pattern("^[A-Za-z0-9+/=]+$", std::string(BASE64_MESSAGE));
  return s;
}

const Schema& masterKdfParamsResponseSchema() {
  static const Schema s = Schema::object({{"data", Schema::object({
                                                       {"salt", base64Schema()},
                                                       {"params", kdfParamsSchema()},
                                                   })}});
  return s;
}

const Schema& masterKdfResponseSchema() {
  static const Schema s = Schema::object({{"data", Schema::object({
                                                       {"salt", base64Schema()},
                                                       {"params", kdfParamsSchema()},
                                                       {"recovery_key_sealed", base64Schema()},
                                                       {"set_at", Schema::string().nullable().optional()},
                                                   })}});
  return s;
}

const Schema& setMasterKdfBodySchema() {
  static const Schema s = Schema::object({{"recovery_key_sealed", base64Schema()}}).strict();
  return s;
}

const Schema& setMasterKdfResponseSchema() {
  // Here set_at is required and cannot be null, unlike in the GET reply.
  static const Schema s = Schema::object({{"data", Schema::object({{"set_at", Schema::string()}})}});
  return s;
}

const Schema& recoveryKeyFlatSchema() {
  // The key must be exactly 52 base32 characters, with no separators.
  static const Schema s = Schema::string().pattern("^[A-Z2-7]{52}$", std::string(RECOVERY_KEY_FLAT_MESSAGE));
  return s;
}

const Schema& recoveryKeyFormattedSchema() {
  // Twelve dash-ended groups plus one final group make 13 groups of 4: 52 characters and 12
  // dashes, 64 in all.
  static const Schema s =
      Schema::string().pattern("^([A-Z2-7]{4}-){12}[A-Z2-7]{4}$", std::string(RECOVERY_KEY_FORMATTED_MESSAGE));
  return s;
}

}  // namespace zelvora::records
