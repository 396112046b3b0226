// SecretBytes: the one holder of key material in the process (master key,
// repository password, raw recovery key, access token).
//
// The bytes live in locked memory (libsodium's guarded allocation: mlock'ed,
// surrounded by guard pages, never swapped), are overwritten with zeros when the
// holder is dropped or cleared, and cannot be copied by accident: the type is
// move-only, has no stream operator and no conversion to a string.
//
// Reading the bytes is deliberately explicit: `reveal()` gives a read-only view
// and is meant for the few places where a secret must leave the core's hands
// (the kopia child's environment, an Authorization header, a crypto primitive).
// Grep for `reveal(` to audit every such place.
//
// Thread safety: a SecretBytes is a value; distinct objects may be used from
// different threads, one object must not be mutated concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zelvora::base {

class SecretBytes {
 public:
  // An empty holder: no allocation, size 0.
  SecretBytes() noexcept = default;
  // `size` zero bytes in locked memory. Aborts the process if locked memory
  // cannot be had (libsodium not initialised or out of memory): continuing with
  // key material in swappable memory is not an option.
  explicit SecretBytes(std::size_t size);

  static SecretBytes copyOf(std::span<const std::uint8_t> bytes);
  // Copies the text's bytes; the caller remains responsible for wiping its own
  // copy of the text (see wipe()).
  static SecretBytes fromText(std::string_view text);

  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

  // Mutable access for the code that fills the holder (a KDF writing its
  // output, a random generator).
  [[nodiscard]] std::span<std::uint8_t> writable() noexcept { return {data_, size_}; }

  // Zeroes the bytes in place and releases the memory; the holder becomes empty.
  void clear() noexcept;

  // Constant-time comparison.
  [[nodiscard]] bool equals(const SecretBytes& other) const noexcept;

  // A deep copy; explicit so that every duplication of a secret is visible.
  [[nodiscard]] SecretBytes clone() const;

  friend std::span<const std::uint8_t> reveal(const SecretBytes& secret) noexcept;
  friend std::string_view revealText(const SecretBytes& secret) noexcept;

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Read-only view of the bytes. Valid while the holder lives and is not cleared.
std::span<const std::uint8_t> reveal(const SecretBytes& secret) noexcept;
// The bytes as text (for secrets that are texts: the repository password, the
// access token).
std::string_view revealText(const SecretBytes& secret) noexcept;

// Zeroes a buffer that held secret bytes outside a SecretBytes (a std::string
// from a JSON body, a stack array). Use before the buffer is dropped.
void wipe(std::span<std::uint8_t> bytes) noexcept;
void wipe(std::string& text) noexcept;

// Initialises libsodium once for the process; safe to call from any thread and
// more than once. Every SecretBytes constructor calls it.
void ensureSodium();

namespace testing {
// Test hook: every release of a SecretBytes region checks, just before the
// memory goes back to the allocator, that it reads all zeros, and records that
// and the region's size. resetReleaseProbe() forgets earlier releases: call it
// right before the act under test. lastReleasedWasZero() is true only when a
// region was released since the reset and read all zeros; lastReleasedSize()
// is its size (0 when nothing was released since the reset).
void resetReleaseProbe() noexcept;
bool lastReleasedWasZero() noexcept;
std::size_t lastReleasedSize() noexcept;
}  // namespace testing

}  // namespace zelvora::base
