// The connection file named by "--config-file": which repository a
// configuration is connected to. It holds no password and no key; every
// command that needs the content reads KOPIA_PASSWORD again. Written
// atomically with mode 0600, its folder synced after the rename.
#pragma once

#include <filesystem>
#include <string>

#include "engine/common/error.h"

namespace zelvora::engine::cli {

struct Connection {
  std::string storageType = "filesystem";  // or "s3"
  std::string path;      // filesystem: repository folder
  // s3: where the repository lives; the secret key is never recorded (every
  // command reads AWS_SECRET_ACCESS_KEY again)
  std::string bucket, endpoint, region, prefix, accessKey;
  bool disableTls = false;
  std::string uniqueID;  // of the repository, to notice a replaced folder
  std::string hostname;
  std::string username;
};

// "Repository in Filesystem: /data/repo", "Repository in S3: s3://bucket/prefix at host".
std::string describeConnection(const Connection& connection);

// NOT_CONNECTED when the file does not exist; NOT_A_CONNECTION when it is not
// a plain file written by this engine (another program's file, a symbolic
// link, a folder, anything damaged or over 64 KiB).
Result<Connection> readConnection(const std::filesystem::path& file);
Result<void> writeConnection(const std::filesystem::path& file, const Connection& connection);
// Deletes the file only when readConnection() accepts it; anything else is
// refused with NOT_A_CONNECTION and left as it is.
Result<void> removeConnection(const std::filesystem::path& file);

// "--config-file" when given, else $KOPIA_CONFIG_PATH, else
// $XDG_CONFIG_HOME/kopia/repository.config or ~/.config/kopia/repository.config.
std::filesystem::path defaultConfigFile();

}  // namespace zelvora::engine::cli
