// The storage a command line names ("filesystem --path=P" or "s3
// --bucket=B …") and the storage a connection file records.
//
// The S3 secret key is taken only from AWS_SECRET_ACCESS_KEY (held in the
// context, scrubbed from the environment at start); --secret-access-key on
// the command line is refused without its value being echoed.
#pragma once

#include <memory>

#include "engine/cli/command_line.h"

namespace zelvora::engine::cli {

struct NamedStorage {
  Connection connection;  // the storage's fields, filled from the arguments
  std::unique_ptr<Storage> storage;
};

// `ctx.args.words[index]` names the storage; its flags follow anywhere.
// USAGE for a missing or malformed argument, UNSUPPORTED for another kind
// of storage, CREDENTIALS_MISSING for an s3 storage without
// AWS_SECRET_ACCESS_KEY. Flags are not checked against a list here; each
// command allows its own plus STORAGE_FLAGS.
Result<NamedStorage> storageFromArguments(const Context& ctx, std::size_t index);

// The storage a connection names (CREDENTIALS_MISSING as above).
Result<std::unique_ptr<Storage>> openStorage(const Context& ctx, const Connection& connection);

}  // namespace zelvora::engine::cli
