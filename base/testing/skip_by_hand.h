// ZELVORA_SKIP_BY_HAND(): the one way a test may skip. A test that needs
// something the build or the machine provides (a program in bin/, a server
// from a Debian package) skips only when a developer runs its binary by hand.
// Under ctest, which hands every test ZELVORA_BIN_DIR, a missing part is a
// fault of the build or the machine, and the test fails with the same message
// instead: a test that did not run never counts as passed.
//
//   if (!service) ZELVORA_SKIP_BY_HAND() << "zelvora-service is not built";
//
// Like GTEST_SKIP() it returns from the current function, which must return
// void (a test body, SetUp, or a helper called through ASSERT_NO_FATAL_FAILURE).
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

namespace zelvora::base::testing {

// Whether ctest started this test (it sets ZELVORA_BIN_DIR for every test).
inline bool runByCtest() { return std::getenv("ZELVORA_BIN_DIR") != nullptr; }

// Takes the streamed message and records it as a skip or, under ctest, as a
// fatal failure.
class SkipOrFail {
 public:
  SkipOrFail(const char* file, int line) : file_(file), line_(line) {}
  void operator=(const ::testing::Message& message) const {
    if (runByCtest()) {
      ::testing::internal::AssertHelper(::testing::TestPartResult::kFatalFailure, file_, line_,
                                        "a test run by ctest may not skip") = message;
    } else {
      ::testing::internal::AssertHelper(::testing::TestPartResult::kSkip, file_, line_, "Skipped") = message;
    }
  }

 private:
  const char* file_;
  int line_;
};

}  // namespace zelvora::base::testing

#define ZELVORA_SKIP_BY_HAND() \
  return ::zelvora::base::testing::SkipOrFail(__FILE__, __LINE__) = ::testing::Message()
