/*
 * Keeps secret bytes in libsodium's guarded allocations. allocateLocked returns zeroed memory or
 * aborts. releaseLocked zeroes a region, records for the test hook its size and whether it reads
 * all zeros, then frees it. A SecretBytes owns at most one region, with nullptr and size 0 meaning
 * empty. clear() is the only path to releaseLocked, and moves null out the source, so each region
 * is freed once.
 */
#include "base/secret_bytes.h"

#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zelvora::base {
namespace {
// What the last release since resetReleaseProbe() found.
enum class Released { Nothing, Zero, NotZero };
std::atomic<Released> g_lastRelease{Released::Nothing};
std::atomic<std::size_t> g_lastReleaseSize{0};

std::uint8_t* allocateLocked(std::size_t size) {
  // sodium_malloc needs libsodium initialised, so this is done here instead of relying on callers.
  ensureSodium();
  void* p = sodium_malloc(size);
  if (p == nullptr) {
    std::abort();  // no locked memory: never fall back to ordinary memory
  }
  sodium_memzero(p, size);
  return static_cast<std::uint8_t*>(p);
}

void releaseLocked(std::uint8_t* data, std::size_t size) noexcept {
  if (data == nullptr) {
    return;
  }
  sodium_memzero(data, size);
  // sodium_is_zero is constant time and cannot be optimised away by the
  // compiler, which makes it a faithful check of what the hook promises.
  g_lastReleaseSize.store(size);
  g_lastRelease.store(sodium_is_zero(data, size) == 1 ? Released::Zero : Released::NotZero);
  sodium_free(data);
}
}  // namespace

void ensureSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) {
      std::abort();
    }
  });
}

SecretBytes::SecretBytes(std::size_t size) : size_(size) {
  // A size of zero allocates nothing and keeps data_ null, so an empty holder never reaches
  // libsodium.
  if (size_ > 0) {
    data_ = allocateLocked(size_);
  }
}

SecretBytes SecretBytes::copyOf(std::span<const std::uint8_t> bytes) {
  SecretBytes out(bytes.size());
  if (!bytes.empty()) {
    std::memcpy(out.data_, bytes.data(), bytes.size());
  }
  return out;
}

SecretBytes SecretBytes::fromText(std::string_view text) {
  SecretBytes out(text.size());
  if (!text.empty()) {
    std::memcpy(out.data_, text.data(), text.size());
  }
  return out;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // This holder's own region is zeroed and released before the other's is taken over.
    clear();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

SecretBytes::~SecretBytes() { clear(); }

void SecretBytes::clear() noexcept {
  releaseLocked(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool SecretBytes::equals(const SecretBytes& other) const noexcept {
  if (size_ != other.size_) {
    return false;
  }
  // With size 0 both pointers may be null, so the result is given here without passing them to
  // sodium_memcmp.
  if (size_ == 0) {
    return true;
  }
  return sodium_memcmp(data_, other.data_, size_) == 0;
}

SecretBytes SecretBytes::clone() const { return copyOf(reveal(*this)); }

std::span<const std::uint8_t> reveal(const SecretBytes& secret) noexcept {
  return {secret.data_, secret.size_};
}

std::string_view revealText(const SecretBytes& secret) noexcept {
  return {reinterpret_cast<const char*>(secret.data_), secret.size_};
}

void wipe(std::span<std::uint8_t> bytes) noexcept {
  if (!bytes.empty()) {
    sodium_memzero(bytes.data(), bytes.size());
  }
}

void wipe(std::string& text) noexcept {
  if (!text.empty()) {
    sodium_memzero(text.data(), text.size());
  }
  // clear() keeps the buffer, so the zeroed bytes stay with the string rather than being freed
  // unwiped.
  text.clear();
}

namespace testing {
void resetReleaseProbe() noexcept {
  g_lastRelease.store(Released::Nothing);
  g_lastReleaseSize.store(0);
}
bool lastReleasedWasZero() noexcept { return g_lastRelease.load() == Released::Zero; }
std::size_t lastReleasedSize() noexcept { return g_lastReleaseSize.load(); }
}  // namespace testing

}  // namespace zelvora::base
