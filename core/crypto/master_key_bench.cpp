// Compares deriveMasterKey (with its progress reporting and guard) against a
// bare libsodium crypto_pwhash call at the same parameters, interleaved, and
// prints the medians and their ratio.
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/crypto/master_key.h"

namespace {
using zelvora::crypto::deriveMasterKey;

// Takes the vector by value and sorts that copy; for an even count it picks the upper of the two
// middle values.
double medianMs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  // The run count comes from the first argument and is 15 by default.
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  zelvora::base::ensureSodium();
  // Sixteen bytes, the salt length both calls require.
  const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const char password[] = "Zelvora-bench-parola";
  std::vector<double> ours;
  std::vector<double> bare;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    // A no-op callback still sends the derivation through its progress loop, so the measured time
    // includes that reporting.
    auto key = deriveMasterKey(password, salt, std::nullopt, [](double) {});
    auto t1 = std::chrono::steady_clock::now();
    unsigned char out[32];
    // Same cost as the defaults: t = 3 and 65536 KiB in bytes. The length leaves out the literal's
    // NUL.
    if (crypto_pwhash(out, sizeof out, password, sizeof password - 1, salt, 3, 65536U * 1024U,
                      crypto_pwhash_ALG_ARGON2ID13) != 0 || !key) {
      std::fprintf(stderr, "derivation failed\n");
      return 1;
    }
    auto t2 = std::chrono::steady_clock::now();
    // Each pair runs back to back, so both medians see the same machine conditions.
    ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    bare.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  const double o = medianMs(ours);
  const double b = medianMs(bare);
  std::printf("Argon2id m=64MiB t=3 p=1, %d runs each, interleaved\n", runs);
  std::printf("deriveMasterKey median   %8.1f ms\n", o);
  std::printf("crypto_pwhash median     %8.1f ms\n", b);
  std::printf("ratio                    %8.3f (goal <= 1.2)\n", o / b);
  return 0;
}
