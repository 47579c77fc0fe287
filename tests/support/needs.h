// What a test needs from the machine (a tool, a font). Without it the test skips, except under
// CI=true: the CI machine is meant to have everything (.ci/deps installs it), and a skip there would
// hide what it lacks, so the test fails instead.
//   KF_NEEDS(e2e::tmuxAvailable(), "tmux is not installed");
// Header only, for the test folders that link none of the test support.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace kftest {

inline bool underCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace kftest

#define KF_NEEDS(available, missing)      \
  if (available) {                        \
  } else if (kftest::underCi())           \
    FAIL() << "CI=true, and " << missing; \
  else                                    \
    GTEST_SKIP() << missing
