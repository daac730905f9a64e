// What a test needs from outside the build (a package's files or programs, a driver): without
// it the test skips, so a developer who lacks a package still runs the rest of the suite. The
// test command (scripts/run-tests.sh) installs every package first and sets
// HALVIK_REQUIRE_ALL; there a missing package means the install step is broken, and the test
// fails instead of passing as a skip.
//
// Only for what scripts/install-deps.sh provides. A test that needs what no install step can
// give (a GL driver's optional feature, a build option) skips with GTEST_SKIP and says why.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace halvik::test {

// True in the test command: every package is installed, so nothing may be skipped for lack
// of one.
inline bool everythingRequired() {
  const char* value = std::getenv("HALVIK_REQUIRE_ALL");
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

}  // namespace halvik::test

// Skips the test when condition is false, or fails it when HALVIK_REQUIRE_ALL is set. what
// names the missing thing and its package: "the freedesktop sound theme
// (sound-theme-freedesktop)". Like GTEST_SKIP it returns from the calling function, so use it
// in a test body, in SetUp, or in a void helper whose callers check IsSkipped() and
// HasFatalFailure().
#define HALVIK_REQUIRE_OR_SKIP(condition, what)                                      \
  do {                                                                               \
    if (!(condition)) {                                                              \
      if (::halvik::test::everythingRequired()) {                                    \
        GTEST_FAIL() << (what) << " is missing; HALVIK_REQUIRE_ALL is set, so "      \
                     << "scripts/install-deps.sh should have installed it";          \
      }                                                                              \
      GTEST_SKIP() << (what) << " is missing (scripts/install-deps.sh installs it)"; \
    }                                                                                \
  } while (false)
