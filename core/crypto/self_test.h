// Known-answer self-test of the key hierarchy's primitives, run once at
// start-up before anything is unlocked: HKDF-SHA256 (RFC 5869 vectors),
// AES-256-GCM (the GCM specification's test vectors) and Argon2id at our
// parameters (an answer pinned from the reference implementation, libargon2).
// It also measures one Argon2id derivation and hands the figure to the
// progress estimate of deriveMasterKey.
//
// Threads: call from a worker thread (it takes about one derivation's time).
#pragma once

#include <chrono>
#include <expected>

#include "core/crypto/crypto_error.h"

namespace zelvora::crypto {

struct SelfTestReport {
  std::chrono::nanoseconds argon2idDuration{0};
};

// Runs the vectors once per process and caches the outcome; later calls return
// the cached result at once.
std::expected<SelfTestReport, CryptoError> runCryptoSelfTest();

// True only after runCryptoSelfTest() succeeded. The program stops at start-up
// when the self-test fails, before anything can be unlocked.
bool cryptoSelfTestPassed();

}  // namespace zelvora::crypto
