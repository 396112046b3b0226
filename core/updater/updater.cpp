#include "core/updater/updater.h"

#include <nlohmann/json.hpp>

#include "base/version_order.h"
#include "core/updater/program_folder.h"

namespace zelvora::updater {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The program and its engine, compressed, are some tens of MiB; this leaves
// room for growth without letting a hostile reply fill the memory.
constexpr std::size_t MAX_PACKAGE_BYTES = 1024ULL * 1024 * 1024;
constexpr std::size_t MAX_MANIFEST_BYTES = 64 * 1024;

base::Error manifestInvalid(const std::string& message) {
  return base::Error::service(UPDATE_MANIFEST_INVALID, "the update service's answer is not valid: " + message);
}

// "http://host:port" of a URL, or "" when it is not http(s).
std::string originOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return "";
  const std::string name = url.substr(0, scheme);
  if (name != "http" && name != "https") return "";
  const auto end = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, end);
}

// Holds the updater's one-at-a-time flag for the length of an operation.
class BusyGuard {
 public:
  BusyGuard(std::mutex& mutex, bool& busy) : mutex_(mutex), busy_(busy) {
    std::lock_guard lock(mutex_);
    if (!busy_) busy_ = owned_ = true;
  }
  ~BusyGuard() {
    if (!owned_) return;
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  [[nodiscard]] bool owned() const { return owned_; }

 private:
  std::mutex& mutex_;
  bool& busy_;
  bool owned_ = false;
};

std::string filled(std::string text, const std::string& placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::unexpected<base::Error> busy() {
  return std::unexpected(base::Error::local(UPDATE_BUSY, "an update step is already running"));
}

}  // namespace

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

fs::path Updater::programPath() const { return settings_.programFolder / PROGRAM_FILE; }

bool Updater::installed() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

std::expected<std::optional<AvailableUpdate>, base::Error> Updater::check() {
  BusyGuard guard(mutex_, busy_);
  if (!guard.owned()) return busy();
  if (settings_.publicKey.empty()) {
    return std::unexpected(base::Error::local(UPDATE_NOT_CONFIGURED, "this build has no update signing key"));
  }
  api::HttpRequest request;
  request.url = filled(filled(filled(settings_.endpoint, "{{target}}", settings_.target), "{{arch}}", settings_.arch),
                       "{{current_version}}", settings_.currentVersion);
  request.headers = {{"Accept", "application/json"}};
  request.totalTimeout = std::chrono::seconds(30);
  request.maxResponseBytes = MAX_MANIFEST_BYTES;
  auto reply = api::performHttp(request);
  if (!reply) {
    return std::unexpected(base::Error::network(UPDATE_CHECK_FAILED, "update check failed: " + reply.error().message));
  }
  if (reply->status == 204) {
    std::lock_guard lock(mutex_);
    offered_.reset();
    verifiedPackage_.reset();
    return std::nullopt;
  }
  if (reply->status != 200) {
    return std::unexpected(base::Error::service(UPDATE_CHECK_FAILED,
                                                "update check answered HTTP " + std::to_string(reply->status)));
  }
  const auto doc = json::parse(reply->body, nullptr, false);
  if (!doc.is_object()) return std::unexpected(manifestInvalid("not a JSON object"));
  AvailableUpdate update;
  for (auto [field, member] : {std::pair{"version", &update.version}, {"url", &update.url},
                               {"signature", &update.signature}}) {
    if (!doc.contains(field) || !doc[field].is_string() || doc[field].get<std::string>().empty()) {
      return std::unexpected(manifestInvalid(std::string("no ") + field));
    }
    *member = doc[field].get<std::string>();
  }
  if (doc.contains("notes") && doc["notes"].is_string()) update.notes = doc["notes"].get<std::string>();
  if (doc.contains("pub_date") && doc["pub_date"].is_string()) update.pubDate = doc["pub_date"].get<std::string>();
  const auto newer = base::compareVersions(update.version, settings_.currentVersion);
  if (!newer) return std::unexpected(manifestInvalid("the version " + update.version + " is not a version"));
  if (*newer <= 0) {
    return std::unexpected(base::Error::service(
        UPDATE_DOWNGRADE, "the offered version " + update.version + " is not newer than " + settings_.currentVersion,
        json{{"offered", update.version}, {"current", settings_.currentVersion}}));
  }
  // The package comes from the service itself, never from wherever a
  // manifest points.
  if (originOf(update.url).empty() || originOf(update.url) != originOf(settings_.endpoint)) {
    return std::unexpected(manifestInvalid("the package is not on the update service"));
  }
  std::lock_guard lock(mutex_);
  offered_ = update;
  verifiedPackage_.reset();
  return update;
}

std::expected<void, base::Error> Updater::download(const std::function<void(DownloadProgress)>& progress,
                                                   const api::CancelToken* cancel) {
  BusyGuard guard(mutex_, busy_);
  if (!guard.owned()) return busy();
  std::optional<AvailableUpdate> offered;
  {
    std::lock_guard lock(mutex_);
    offered = offered_;
  }
  if (!offered) return std::unexpected(base::Error::local(UPDATE_NOT_OFFERED, "no update has been offered"));
  // Refuse before fetching anything when the result could not be installed.
  if (auto installable = checkInstallable(settings_.programFolder); !installable) {
    return std::unexpected(installable.error());
  }
  api::HttpRequest request;
  request.url = offered->url;
  request.maxResponseBytes = MAX_PACKAGE_BYTES;
  request.stallTimeout = std::chrono::seconds(60);
  if (progress) {
    request.onDownloadProgress = [&progress](std::uint64_t downloaded, std::uint64_t total) {
      progress({downloaded, total});
    };
  }
  auto reply = api::performHttp(request, cancel);
  if (!reply) {
    return std::unexpected(base::Error::network(UPDATE_DOWNLOAD_FAILED, "download failed: " + reply.error().message));
  }
  if (reply->status != 200) {
    return std::unexpected(
        base::Error::service(UPDATE_DOWNLOAD_FAILED, "download answered HTTP " + std::to_string(reply->status)));
  }
  if (auto verified = verifyPackageSignature(reply->body, offered->signature, settings_.publicKey); !verified) {
    return std::unexpected(verified.error());
  }
  std::lock_guard lock(mutex_);
  verifiedPackage_ = std::move(reply->body);
  return {};
}

std::expected<std::string, base::Error> Updater::install() {
  BusyGuard guard(mutex_, busy_);
  if (!guard.owned()) return busy();
  std::optional<AvailableUpdate> offered;
  std::optional<std::string> package;
  {
    std::lock_guard lock(mutex_);
    offered = offered_;
    package = verifiedPackage_;
  }
  if (!offered || !package) {
    return std::unexpected(base::Error::local(UPDATE_NOT_OFFERED, "no verified update package to install"));
  }
  if (auto installable = checkInstallable(settings_.programFolder); !installable) {
    return std::unexpected(installable.error());
  }
  auto staging = prepareStaging(settings_.programFolder);
  if (!staging) return std::unexpected(staging.error());
  const auto refuse = [&](base::Error error) -> std::expected<std::string, base::Error> {
    forgetPreviousVersion(settings_.programFolder);
    return std::unexpected(std::move(error));
  };
  auto info = unpackPackage(*package, *staging);
  if (!info) return refuse(info.error());
  if (info->target != settings_.target || info->arch != settings_.arch) {
    return refuse(base::Error::local(UPDATE_PACKAGE_INVALID, "the package is for " + info->target + "/" + info->arch));
  }
  const auto newer = base::compareVersions(info->version, settings_.currentVersion);
  if (!newer || *newer <= 0) {
    return refuse(base::Error::local(
        UPDATE_DOWNGRADE, "the package holds version " + info->version + ", not newer than " + settings_.currentVersion,
        json{{"offered", info->version}, {"current", settings_.currentVersion}}));
  }
  if (info->version != offered->version) {
    return refuse(base::Error::local(UPDATE_PACKAGE_INVALID, "the package holds version " + info->version +
                                                                 ", the service offered " + offered->version));
  }
  if (auto switched = switchToStaged(settings_.programFolder); !switched) return refuse(switched.error());
  std::lock_guard lock(mutex_);
  installed_ = true;
  verifiedPackage_.reset();
  return info->version;
}

}  // namespace zelvora::updater
