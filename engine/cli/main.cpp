// zelvora-engine: the bundled kopia-compatible backup engine, installed as
// the "kopia" sidecar. See engine/cli/command_line.h for the commands.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/secret_bytes.h"
#include "engine/cli/command_line.h"

int main(int argc, char** argv) {
  using zelvora::base::SecretBytes;
  // Chunk buffers of a few MiB come and go by the thousand; keep them on the
  // heap instead of a fresh mmap (and its page faults) for each one, but
  // hand freed heap back to the system past a few chunks' worth, so the
  // peak stays near what is live.
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
  SecretBytes password;
  if (char* text = std::getenv("KOPIA_PASSWORD"); text != nullptr) {
    password = SecretBytes::fromText(text);
    // Scrub the copy in the environment block too (it is what
    // /proc/<pid>/environ shows), and keep it from any child.
    std::memset(text, 0, std::strlen(text));
    ::unsetenv("KOPIA_PASSWORD");
  }
  // The S3 secret key likewise.
  SecretBytes s3SecretKey;
  if (char* text = std::getenv("AWS_SECRET_ACCESS_KEY"); text != nullptr) {
    s3SecretKey = SecretBytes::fromText(text);
    std::memset(text, 0, std::strlen(text));
    ::unsetenv("AWS_SECRET_ACCESS_KEY");
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  return zelvora::engine::cli::runCommandLine(args, std::move(password), {stdout, stderr}, std::move(s3SecretKey));
}
