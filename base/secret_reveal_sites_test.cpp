// Every place a secret leaves its SecretBytes holder, reviewed.
//
// reveal()/revealText() are the only ways to read a secret's bytes. This test
// reads the C++ sources of the repository, finds every call, names the
// function it sits in, and compares those sites with the list below, each
// with the reason it may read the secret and what happens to any copy. A new
// site (a token copied into a std::string, a password into a log line) fails
// here until someone has looked at it and written its reason down; a site that
// is gone fails too, so the list stays the truth.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/testing/read_file.h"

namespace zelvora::base {
namespace {

namespace fs = std::filesystem;

struct Site {
  const char* file;
  const char* function;
  const char* reason;
};

const Site ALLOWED[] = {
    // The service client and the session.
    {"core/api/http_client.cpp", "performHttp",
     "the Authorization line, wiped once curl has copied it; curl's list is wiped before it is freed"},
    {"core/api/auth.cpp", "login", "the password into the sign-in body, every copy wiped after sending"},
    {"core/flows/account_key.cpp", "deriveAccountMasterKey", "the master password as a view for Argon2id"},
    {"core/flows/setup_flow.cpp", "SetupFlow::submitMasterPassword", "the master password as a view, to count its length"},
    {"core/flows/setup_state.cpp", "SetupState::toJson", "the recovery key's display form, shown once to the user"},
    // The key hierarchy.
    {"core/crypto/sealing.cpp", "formatRecoveryKey", "groups the flat text in locked memory"},
    {"core/crypto/sealing.cpp", "sealAesGcmWithIv", "the key for OpenSSL's cipher context"},
    {"core/crypto/sealing.cpp", "unsealAesGcm", "the key for OpenSSL's cipher context"},
    {"core/crypto/sealing.cpp", "sealRecoveryKey", "the recovery key as plaintext to seal"},
    {"core/crypto/sealing.cpp", "generateRecoveryKey", "encodes the raw key into locked memory"},
    {"core/crypto/master_key.cpp", "deriveKopiaRepoPassword", "HKDF input and encoding, into locked memory"},
    {"core/crypto/encoding.cpp", "encodeBase64UrlSecret", "a buffer in locked memory copied to a smaller one"},
    // The offsite copy's secret access key.
    {"core/offsite/offsite_target.cpp", "validateSecret", "reads the typed key's characters to check them"},
    {"core/offsite/offsite_store.cpp", "sealingKey", "the master key for HKDF"},
    {"core/offsite/offsite_store.cpp", "sealSecret", "the secret key as plaintext to seal"},
    // The service's key for storage credentials.
    {"service/storage/credentials_seal.cpp", "createKeyFile", "the new key's bytes into its 0600 key file, once"},
    {"service/storage/credentials_seal.cpp", "CredentialsSeal::seal", "the key for libsodium's secretbox"},
    {"service/storage/credentials_seal.cpp", "CredentialsSeal::open", "the key for libsodium's secretbox"},
    // The engine's child process.
    {"base/child_process_posix.cpp", "buildEnv",
     "KOPIA_PASSWORD into the child's environment block, itself in locked memory"},
    // The engine.
    {"engine/crypto/cipher.cpp", "Cipher::sealInto", "the key for OpenSSL's cipher context"},
    {"engine/crypto/cipher.cpp", "Cipher::open", "the key for OpenSSL's cipher context"},
    {"engine/crypto/keyed_hash.cpp", "KeyedHash::KeyedHash", "the key padded into the hash's own pads"},
    {"engine/crypto/keys.cpp", "deriveWrappingKey", "the repository password as a view for the KDF"},
    {"engine/crypto/keys.cpp", "deriveSubkey", "the master key for HKDF"},
    {"engine/repo/repository.cpp", "Repository::create", "the new master key as plaintext to wrap"},
    {"engine/storage/s3_client.cpp", "S3Storage::Client::Client",
     "the S3 secret key copied NUL-terminated into locked memory, for libcurl"},
    {"engine/storage/s3_client.cpp", "S3Storage::Client::sendOnce",
     "the S3 secret key handed to libcurl, which signs each request with it and keeps its own copy until the "
     "handle is reset"},
    // The development service.
    {"service/updates/updates.cpp", "generateSigningKey",
     "the new signing key encoded for its file; the encoding is wiped (not yet the `encoded + \"\\n\"` temporary)"},
    {"service/updates/updates.cpp", "publishUpdate", "the signing key for Ed25519"},
    {"service/updates/updates.cpp", "signingPublicKey", "the signing key, to take its public half"},
};

bool ignored(const std::string& relative) {
  if (relative.starts_with("base/secret_bytes.")) return true;  // the holder itself
  for (const char* part : {"/testing/", "/tests/", "/bench/"}) {
    if (relative.find(part) != std::string::npos) return true;
  }
  return relative.ends_with("_test.cpp") || relative.ends_with("_bench.cpp");
}

bool startsWithWord(const std::string& line, std::string_view word) {
  return line.starts_with(word) && (line.size() == word.size() || !std::isalnum(static_cast<unsigned char>(line[word.size()])));
}

// The function a line at column 0 begins, or "" when it begins none: the
// name just before the first "(".
std::string definedFunction(const std::string& line) {
  if (line.empty() || std::isspace(static_cast<unsigned char>(line[0])) || line[0] == '#' || line[0] == '}' ||
      line.starts_with("//")) {
    return {};
  }
  for (const char* word : {"namespace", "class", "struct", "enum", "using", "template", "typedef", "return"}) {
    if (startsWithWord(line, word)) return {};
  }
  const auto paren = line.find('(');
  if (paren == std::string::npos) return {};
  auto end = paren;
  while (end > 0 && line[end - 1] == ' ') --end;
  auto begin = end;
  while (begin > 0 && (std::isalnum(static_cast<unsigned char>(line[begin - 1])) || line[begin - 1] == '_' ||
                       line[begin - 1] == ':' || line[begin - 1] == '~')) {
    --begin;
  }
  return line.substr(begin, end - begin);
}

bool callsReveal(const std::string& line) {
  const auto code = line.substr(0, line.find("//"));
  for (const char* name : {"reveal(", "revealText("}) {
    for (auto at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      const bool partOfLongerName = at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_');
      if (!partOfLongerName) return true;
    }
  }
  return false;
}

std::set<std::string> sitesInSources(const fs::path& root) {
  std::set<std::string> sites;
  for (const char* top : {"base", "records", "core", "shell", "engine", "service"}) {
    if (!fs::exists(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string relative = fs::relative(entry.path(), root).generic_string();
      if (ignored(relative)) continue;
      const std::string text = testing::readFile(entry.path());
      std::string function = "(file scope)";
      std::size_t start = 0;
      while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (auto defined = definedFunction(line); !defined.empty()) function = defined;
        if (callsReveal(line)) sites.insert(relative + ":" + function);
        start = end + 1;
      }
    }
  }
  return sites;
}

TEST(SecretRevealSites, EveryReadOfASecretIsOnTheReviewedList) {
  const char* source = std::getenv("ZELVORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "ZELVORA_SOURCE_DIR names the repository";
  const auto found = sitesInSources(source);
  ASSERT_FALSE(found.empty());
  std::map<std::string, std::string> allowed;
  for (const auto& site : ALLOWED) allowed.emplace(std::string(site.file) + ":" + site.function, site.reason);

  for (const auto& site : found) {
    EXPECT_TRUE(allowed.contains(site)) << site << " reads a secret and is not on the reviewed list: check what "
                                        << "happens to every copy, then add it with its reason";
  }
  for (const auto& [site, reason] : allowed) {
    EXPECT_TRUE(found.contains(site)) << site << " is on the list but no longer reads a secret: remove it";
  }
}

}  // namespace
}  // namespace zelvora::base
