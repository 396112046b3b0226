// ScopedEnv: sets (or, with nullopt, removes) one environment variable for the
// life of the object and restores what was there before, so no test leaks its
// environment into the next.
//
// Threads: the environment is process-wide; use from the test thread while no
// other thread reads it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zelvora::base::testing {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str()); old != nullptr) {
      old_ = old;
    }
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zelvora::base::testing
