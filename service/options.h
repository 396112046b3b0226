// ServiceOptions: every setting of the development service, each next to its
// default. The command line sets them (see `zelvora-service serve --help`);
// tests set the limits small.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zelvora::service {

struct ServiceOptions {
  // Where to listen. A non-loopback host is refused unless allowRemote is set.
  std::string host = "127.0.0.1";
  int port = 3001;  // 0: any free port (tests)
  bool allowRemote = false;

  // The SQLite database file: the service's only state.
  std::filesystem::path database;
  // The service key that seals storage credentials (32 random bytes, owner-only
  // file); empty: "<database>.key", created on first start.
  std::filesystem::path secretsKeyFile;
  // Published desktop updates (manifests and packages); empty: "<database>.updates".
  std::filesystem::path updatesDir;
  // Base of the download URLs in update manifests; empty: "http://<host>:<port>".
  std::string publicUrl;

  // Lifetime of an access token (`expires_in` of the sign-in reply), seconds.
  std::int64_t tokenLifetimeSeconds = 12 * 60 * 60;

  // Sign-in: after this many failed sign-ins for one e-mail address within the
  // window, further sign-ins for it are refused with 429 until the window has
  // passed the oldest failure.
  int loginMaxFailures = 5;
  std::int64_t loginWindowSeconds = 15 * 60;

  // Master unseal: failed attempts of an account are counted over this window
  // from all devices; reaching the limit locks further reports for the lock time.
  int unsealWindowMinutes = 15;
  int unsealMaxFailures = 5;
  std::int64_t unsealLockSeconds = 300;

  // Request threads (each keep-alive connection holds one while open).
  int threads = 64;
  // Largest request body accepted; larger ones get 413.
  std::size_t maxBodyBytes = 1024 * 1024;
};

}  // namespace zelvora::service
