// zelvora-service: the development service's program.
//
//   serve            run the REST API (loopback only unless --allow-remote)
//   account create   register an account (optionally with TOTP)
//   seed-demo        create the demo account with a year of data
//   restore-request create   file a restore request as the mobile client does
//   notification create      post an in-app notification to an account
//   update keygen | publish  sign and publish a desktop update
//
// Exit status: 0 on success, 1 on a failure, 2 on a usage error.
#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <iostream>
#include <thread>

#include "records/common.h"
#include "records/restore_requests.h"
#include "service/api/notifications.h"
#include "service/api/restore_requests.h"
#include "service/auth/accounts.h"
#include "service/auth/totp.h"
#include "service/cli/args.h"
#include "service/common/codec.h"
#include "service/seed/demo.h"
#include "service/service.h"
#include "service/storage/database.h"
#include "service/updates/updates.h"

namespace {

using namespace zelvora::service;
using cli::Args;

// Printed to stdout for help and to stderr after each usage error; the option names listed here
// match the sets each command passes to Args::parse.
constexpr const char* USAGE = R"(usage:
  zelvora-service serve --db PATH [--listen HOST:PORT] [--allow-remote] [--updates-dir DIR]
                  [--public-url URL] [--token-lifetime SECONDS]
                  [--login-max-failures N] [--login-window SECONDS]
                  [--unseal-window-minutes N] [--unseal-max-failures N] [--unseal-lock SECONDS]
                  [--threads N]
  zelvora-service account create --db PATH --email E (--password P | --password-stdin)
                  [--name N] [--account-type individual|business|accountant|enterprise] [--totp]
  zelvora-service seed-demo --db PATH [--email E] [--password P] [--totp] [--s3-port N]
  zelvora-service restore-request create --db PATH --email E --snapshot-id ID
                  [--device-id D] [--requested-by USER_ID] [--notes TEXT] [--expires-in-hours H]
  zelvora-service notification create --db PATH --email E --subject S --body B
                  [--priority info|warn|critical] [--kind K] [--only-owner]
  zelvora-service update keygen --key FILE
  zelvora-service update public-key --key FILE
  zelvora-service update publish --updates-dir DIR --key FILE --target T --arch A --version V
                  --package FILE [--notes TEXT]
Commands that take --db also take [--secrets-key-file FILE]: the service key that
seals storage credentials; without it $ZELVORA_SERVICE_KEY_FILE, else PATH.key
(32 random bytes, created owner-only on first use).
)";

// Usage errors exit with 2 and operation failures with 1, so a script can tell a mistyped command
// from one that ran and failed.
int usage(const std::string& message) {
  std::cerr << "zelvora-service: " << message << "\n" << USAGE;
  return 2;
}

int failure(const std::string& message) {
  std::cerr << "zelvora-service: " << message << "\n";
  return 1;
}

// Timestamps are UTC with a literal Z, like isoTime's texts. stdout_logger_mt registers the logger
// name, so this runs once per process. load_env_levels lets SPDLOG_LEVEL override the info
// default.
void setUpLogging() {
  auto logger = spdlog::stdout_logger_mt("zelvora_service");
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %l %n %v", spdlog::pattern_time_type::utc);
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::info);
  spdlog::cfg::load_env_levels();
}

// --secrets-key-file, else ZELVORA_SERVICE_KEY_FILE; empty: beside the database.
std::filesystem::path secretsKeyFile(const Args& args) {
  if (auto file = args.get("secrets-key-file")) return *file;
  const char* fromEnv = std::getenv("ZELVORA_SERVICE_KEY_FILE");
  // An empty path is passed on to Database::open, which by the usage text then keeps the key
  // beside the database at PATH.key.
  return fromEnv != nullptr ? fromEnv : "";
}

std::expected<std::unique_ptr<Database>, std::string> openDatabase(const Args& args) {
  const auto path = args.get("db");
  // --db is checked first, so a missing option fails before libsodium or any file is touched.
  if (!path) return std::unexpected("--db is required");
  // libsodium is initialised before the database opens because codec.h requires it before any of
  // its functions are used.
  if (!initCrypto()) return std::unexpected("libsodium could not be initialised");
  return Database::open(*path, secretsKeyFile(args));
}

// Turns options into ServiceOptions, blocks SIGINT and SIGTERM so only the waiter thread receives
// them, binds, prints the ready line, then serves until stopped. It exits 0 only when run()
// reports success.
int serve(const std::vector<std::string>& words) {
  auto args = Args::parse(words,
                          {"db", "secrets-key-file", "listen", "updates-dir", "public-url", "token-lifetime", "login-max-failures",
                           "login-window", "unseal-window-minutes", "unseal-max-failures", "unseal-lock", "threads"},
                          {"allow-remote"});
  if (!args) return usage(args.error());
  ServiceOptions options;
  if (!args->get("db")) return usage("--db is required");
  options.database = *args->get("db");
  options.secretsKeyFile = secretsKeyFile(*args);
  if (auto listen = args->get("listen")) {
    // rfind takes the last colon so an IPv6 host keeps its own colons: "[::1]:8080" gives the host
    // "[::1]", stripped below to "::1", and the port 8080.
    const auto colon = listen->rfind(':');
    if (colon == std::string::npos) return usage("--listen needs HOST:PORT");
    options.host = listen->substr(0, colon);
    // The size > 2 test leaves "[]" unstripped.
    if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
      options.host = options.host.substr(1, options.host.size() - 2);
    }
    try {
      // stoi throws when the port text does not begin with a number; that becomes a usage error
      // below.
      options.port = std::stoi(listen->substr(colon + 1));
    } catch (const std::exception&) {
      return usage("--listen needs a numeric port");
    }
    // Port 0 is allowed, so the system can pick a free port, which the ready line then reports.
    if (options.port < 0 || options.port > 65535) return usage("--listen port out of range");
  }
  options.allowRemote = args->flag("allow-remote");
  if (auto dir = args->get("updates-dir")) options.updatesDir = *dir;
  if (auto url = args->get("public-url")) options.publicUrl = *url;
  // The numeric options are kept in a table so each is read, range-checked and applied the same
  // way. Each setter writes into options through the captured reference.
  struct NumberOption {
    const char* name;
    std::function<void(long long)> set;
  };
  const NumberOption numbers[] = {
      {"token-lifetime", [&](long long v) { options.tokenLifetimeSeconds = v; }},
      {"login-max-failures", [&](long long v) { options.loginMaxFailures = static_cast<int>(v); }},
      {"login-window", [&](long long v) { options.loginWindowSeconds = v; }},
      {"unseal-window-minutes", [&](long long v) { options.unsealWindowMinutes = static_cast<int>(v); }},
      {"unseal-max-failures", [&](long long v) { options.unsealMaxFailures = static_cast<int>(v); }},
      {"unseal-lock", [&](long long v) { options.unsealLockSeconds = v; }},
      {"threads", [&](long long v) { options.threads = static_cast<int>(v); }},
  };
  for (const auto& option : numbers) {
    auto value = args->number(option.name);
    if (!value) return usage(value.error());
    if (*value) {
      // Every numeric option shares the range 1 to 10,000,000, so the int casts in the setters
      // never truncate; for example, --threads 0 is a usage error.
      if (**value < 1 || **value > 10'000'000) return usage(std::string("--") + option.name + " out of range");
      option.set(**value);
    }
  }

  // Signals are taken by one thread that stops the server cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The mask is set before the service and the waiter exist, so threads started later inherit it
  // and the two signals wait for sigwait instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  zelvora::base::SystemClock clock;
  auto service = Service::create(options, clock);
  if (!service) return failure(service.error());
  // Binding comes before run() so the listen URL, including a port the system chose, is known and
  // printed before serving starts.
  auto port = (*service)->bind();
  if (!port) return failure(port.error());
  // The one line callers wait for (tests that listen on port 0 read the port
  // from it): printed whatever the log level, and flushed at once.
  std::cout << "service listening url=" << (*service)->listenUrl() << " db=" << options.database.string()
            << std::endl;

  // Set once run() returns; the waiter reads it to tell a real signal from the wake-up sent after
  // run().
  std::atomic<bool> finished{false};
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    // Reached when the wake-up SIGTERM arrives after run() has returned; there is nothing left to
    // stop.
    if (finished) return;
    spdlog::info("service stopping signal={}", signal);
    // A signal that comes before the server runs must still stop it.
    while (!finished) {
      (*service)->stop();
      // stop() is repeated every 20 ms until run() returns, so a stop requested before run() began
      // is still honoured.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const bool ok = (*service)->run();
  // finished is set before pthread_kill, so the woken waiter sees it and returns without calling
  // stop().
  finished = true;
  // run() also returns when the server fails; wake the waiter then.
  pthread_kill(waiter.native_handle(), SIGTERM);
  // The waiter captures service and signals by reference, so it must be joined before this
  // function returns.
  waiter.join();
  return ok ? 0 : failure("the server stopped unexpectedly");
}

// All options are checked before openDatabase, so a usage error exits 2 without opening the
// database or, by the usage text, creating its key file.
int createAccountCommand(const std::vector<std::string>& words) {
  auto args = Args::parse(words, {"db", "secrets-key-file", "email", "password", "name", "account-type"}, {"totp", "password-stdin"});
  if (!args) return usage(args.error());
  if (!args->get("email")) return usage("--email is required");
  NewAccount account;
  account.email = *args->get("email");
  if (args->flag("password-stdin")) {
    if (args->get("password")) return usage("give either --password or --password-stdin");
    // Reads one line without its newline; empty stdin gives an empty password, which is passed on
    // to createAccount.
    std::getline(std::cin, account.password);
  } else if (auto password = args->get("password")) {
    account.password = *password;
  } else {
    return usage("--password or --password-stdin is required");
  }
  account.name = args->get("name").value_or("");
  // The default account type is "accountant"; the value is passed through here without a check
  // against the usage list.
  account.accountType = args->get("account-type").value_or("accountant");
  account.totp = args->flag("totp");
  auto db = openDatabase(*args);
  if (!db) return failure(db.error());
  auto created = createAccount(**db, account, std::chrono::system_clock::now());
  if (!created) return failure(created.error());
  std::cout << "account_id: " << created->accountId << "\n";
  std::cout << "user_id: " << created->userId << "\n";
  // The TOTP secret and otpauth URI are printed only when createAccount returned a secret.
  if (created->totpSecret) {
    std::cout << "totp_secret: " << *created->totpSecret << "\n";
    std::cout << "otpauth_uri: " << otpauthUri(*created->totpSecret, account.email) << "\n";
  }
  return 0;
}

// The loopback S3 server's port: --s3-port, else ZELVORA_S3_PORT (as
// scripts/run reads it), else the default; its key pair from the
// environment only, as the server itself takes it.
std::expected<DemoS3Target, std::string> demoS3Target(const Args& args) {
  // The port comes from --s3-port first, then ZELVORA_S3_PORT, and otherwise stays at
  // DemoS3Target's default.
  DemoS3Target target;
  auto port = args.number("s3-port");
  if (!port) return std::unexpected(port.error());
  std::optional<long long> chosen = *port;
  std::string source = "--s3-port";
  const char* fromEnv = std::getenv("ZELVORA_S3_PORT");
  // An empty variable counts as unset.
  if (!chosen && fromEnv != nullptr && *fromEnv != '\0') {
    source = "ZELVORA_S3_PORT";
    long long value = 0;
    const char* end = fromEnv + std::strlen(fromEnv);
    const auto [ptr, ec] = std::from_chars(fromEnv, end, value);
    // A value with trailing text, such as "9000x", or one outside the long long range becomes -1,
    // so the range check rejects it and names the variable as the source.
    chosen = ec == std::errc() && ptr == end ? value : -1;
  }
  if (chosen) {
    // Unlike --listen, port 0 is rejected here.
    if (*chosen < 1 || *chosen > 65535) return std::unexpected(source + " must be a port number (1-65535)");
    target.port = static_cast<int>(*chosen);
  }
  // Unset or empty key variables leave DemoS3Target's own values in place.
  if (const char* key = std::getenv("ZELVORA_S3_ACCESS_KEY"); key != nullptr && *key != '\0') target.accessKey = key;
  if (const char* key = std::getenv("ZELVORA_S3_SECRET_KEY"); key != nullptr && *key != '\0') target.secretKey = key;
  return target;
}

int seedDemoCommand(const std::vector<std::string>& words) {
  auto args = Args::parse(words, {"db", "secrets-key-file", "email", "password", "s3-port"}, {"totp"});
  if (!args) return usage(args.error());
  // The S3 target is checked before the database opens, so a bad port is a usage error (2) and
  // leaves the database untouched.
  auto s3 = demoS3Target(*args);
  if (!s3) return usage(s3.error());
  auto db = openDatabase(*args);
  if (!db) return failure(db.error());
  DemoOptions options;
  if (auto email = args->get("email")) options.email = *email;
  // The password stays optional here; the one printed below is whatever seedDemo returns.
  options.password = args->get("password");
  options.totp = args->flag("totp");
  options.s3 = std::move(*s3);
  auto creds = seedDemo(**db, options, std::chrono::system_clock::now());
  if (!creds) return failure(creds.error());
  std::cout << "Demo account (development service, http://127.0.0.1:3001/v1)\n";
  std::cout << "  e-mail:      " << creds->email << "\n";
  std::cout << "  password:    " << creds->password << "\n";
  if (creds->totpSecret) {
    std::cout << "  TOTP secret: " << *creds->totpSecret << "\n";
    std::cout << "  TOTP URI:    " << *creds->otpauthUri << "\n";
  } else {
    std::cout << "  TOTP:        none (sign in without a code)\n";
  }
  std::cout << "  storage:     " << creds->storageBackendId << " (default), S3 at " << creds->storageEndpoint
            << " bucket " << options.s3.bucket << "\n";
  return 0;
}

int restoreRequestCommand(const std::vector<std::string>& words) {
  auto args = Args::parse(words, {"db", "secrets-key-file", "email", "snapshot-id", "device-id", "requested-by", "notes", "expires-in-hours"},
                          {});
  if (!args) return usage(args.error());
  if (!args->get("email") || !args->get("snapshot-id")) return usage("--email and --snapshot-id are required");
  // The snapshot id is checked against the records schema before the database opens, so a bad id
  // is a usage error.
  if (!zelvora::records::looseIdSchema().accepts(*args->get("snapshot-id"))) {
    return usage("--snapshot-id must be 1 to 64 characters");
  }
  const auto notes = args->get("notes");
  // The notes limit comes from the notes member of the respond-restore-request body schema, so the
  // command accepts what that schema accepts; the dereference assumes that member exists.
  const auto& notesSchema = *zelvora::records::respondRestoreRequestBodySchema().member("notes");
  if (notes && !notesSchema.accepts(*notes)) {
    return usage("--notes must be at most " + std::to_string(zelvora::records::RESTORE_REQUEST_NOTES_MAX) +
                 " characters");
  }
  // --expires-in-hours has no range check here; when absent, expiry is 7*24 = 168 hours after now.
  auto hours = args->number("expires-in-hours");
  if (!hours) return usage(hours.error());
  auto db = openDatabase(*args);
  if (!db) return failure(db.error());
  // A single now serves as both the creation time and the base of the expiry, so the request lasts
  // exactly the given hours.
  const auto now = std::chrono::system_clock::now();
  // The lookup and the insert run in one transaction; an error string returned inside becomes the
  // command's failure (exit 1).
  auto id = (*db)->transaction([&](Connection& conn) -> std::expected<std::string, std::string> {
    auto owner = findAccountByEmail(conn, *args->get("email"));
    if (!owner) return std::unexpected("no account with e-mail " + *args->get("email"));
    NewRestoreRequest request{owner->accountId,
                              *args->get("snapshot-id"),
                              args->get("requested-by").value_or(owner->userId),
                              args->get("device-id"),
                              notes,
                              now,
                              now + std::chrono::hours(hours->value_or(7 * 24))};
    return insertRestoreRequest(conn, request);
  });
  if (!id) return failure(id.error());
  std::cout << "restore_request_id: " << *id << "\n";
  return 0;
}

int notificationCommand(const std::vector<std::string>& words) {
  auto args = Args::parse(words, {"db", "secrets-key-file", "email", "subject", "body", "priority", "kind"}, {"only-owner"});
  if (!args) return usage(args.error());
  if (!args->get("email") || !args->get("subject") || !args->get("body")) {
    return usage("--email, --subject and --body are required");
  }
  // Priority is checked before the database opens, so a bad value is a usage error.
  const std::string priority = args->get("priority").value_or("info");
  if (priority != "info" && priority != "warn" && priority != "critical") {
    return usage("--priority must be info, warn or critical");
  }
  auto db = openDatabase(*args);
  if (!db) return failure(db.error());
  auto id = (*db)->transaction([&](Connection& conn) -> std::expected<std::string, std::string> {
    auto owner = findAccountByEmail(conn, *args->get("email"));
    if (!owner) return std::unexpected("no account with e-mail " + *args->get("email"));
    NewNotification n;
    n.accountId = owner->accountId;
    // Without --only-owner, userId is left unset on the notification.
    if (args->flag("only-owner")) n.userId = owner->userId;
    // kind defaults to "system" and is not checked against any list.
    n.kind = args->get("kind").value_or("system");
    n.priority = priority;
    n.subject = *args->get("subject");
    n.body = *args->get("body");
    n.createdAt = std::chrono::system_clock::now();
    return insertNotification(conn, n);
  });
  if (!id) return failure(id.error());
  std::cout << "notification_id: " << *id << "\n";
  return 0;
}

// Each action parses its own option set, so an option valid for one action is an error for
// another.
int updateCommand(const std::string& action, const std::vector<std::string>& words) {
  if (action == "keygen") {
    auto args = Args::parse(words, {"key"}, {});
    if (!args) return usage(args.error());
    if (!args->get("key")) return usage("--key is required");
    // The printed public key is the one generateSigningKey returns for the --key file.
    auto publicKey = generateSigningKey(*args->get("key"));
    if (!publicKey) return failure(publicKey.error());
    std::cout << "public_key: " << *publicKey << "\n";
    return 0;
  }
  if (action == "public-key") {
    auto args = Args::parse(words, {"key"}, {});
    if (!args) return usage(args.error());
    if (!args->get("key")) return usage("--key is required");
    auto publicKey = signingPublicKey(*args->get("key"));
    if (!publicKey) return failure(publicKey.error());
    std::cout << "public_key: " << *publicKey << "\n";
    return 0;
  }
  if (action == "publish") {
    auto args = Args::parse(words, {"updates-dir", "key", "target", "arch", "version", "package", "notes"}, {});
    if (!args) return usage(args.error());
    // Each of these six is required; only --notes is optional and defaults to an empty text.
    for (const char* name : {"updates-dir", "key", "target", "arch", "version", "package"}) {
      if (!args->get(name)) return usage(std::string("--") + name + " is required");
    }
    // Aggregate initialisation is positional, so this order has to follow the member order of
    // PublishRequest.
    PublishRequest request{*args->get("updates-dir"), *args->get("key"),     *args->get("package"),
                           *args->get("target"),      *args->get("arch"),    *args->get("version"),
                           args->get("notes").value_or(""), isoTime(std::chrono::system_clock::now())};
    auto manifest = publishUpdate(request);
    if (!manifest) return failure(manifest.error());
    std::cout << manifest->dump(2) << "\n";
    return 0;
  }
  return usage("unknown update action: " + action);
}

}  // namespace

// Dispatches on the first one or two words and passes the remaining words to the command;
// exceptions are turned into exit status 1.
int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // No words prints the usage to stdout and exits 2; an explicit help request exits 0.
  if (words.empty() || words[0] == "--help" || words[0] == "help") {
    std::cout << USAGE;
    return words.empty() ? 2 : 0;
  }
  setUpLogging();
  const std::string command = words[0];
  // rest(n) drops the first n words, with n clamped to the list size so the iterator never passes
  // end.
  auto rest = [&](std::size_t n) { return std::vector<std::string>(words.begin() + static_cast<long>(std::min(n, words.size())), words.end()); };
  try {
    if (command == "serve") return serve(rest(1));
    if (command == "seed-demo") return seedDemoCommand(rest(1));
    // serve and seed-demo take no action word, so they are dispatched before this check; "account"
    // alone is a usage error.
    if (words.size() < 2) return usage("missing action after " + command);
    if (command == "account" && words[1] == "create") return createAccountCommand(rest(2));
    if (command == "restore-request" && words[1] == "create") return restoreRequestCommand(rest(2));
    // "post" is the command's first name, still used by older tests.
    if (command == "notification" && (words[1] == "create" || words[1] == "post")) {
      return notificationCommand(rest(2));
    }
    // Unknown update actions are reported by updateCommand itself.
    if (command == "update") return updateCommand(words[1], rest(2));
    return usage("unknown command: " + command + " " + words[1]);
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}
