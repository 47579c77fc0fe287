// Paths of the actions are joined as the small actions join them: a backslash only when the directory
// is not empty and does not end with one, so an empty directory names the current one.
#include <gtest/gtest.h>

#include "script/engine.h"

namespace {

TEST(PathIn, AddsABackslashOnlyWhereOneIsMissing) {
  struct Case {
    const char* directory;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\KFFONTS", "C:\\KFFONTS\\X.TDF"},
      {"C:\\KFFONTS\\", "C:\\KFFONTS\\X.TDF"},
      {"C:\\", "C:\\X.TDF"},
      {"C:", "C:\\X.TDF"},
      {"", "X.TDF"},
  };
  for (const Case& c : cases) EXPECT_EQ(script::pathIn(c.directory, "X.TDF"), c.expected) << c.directory;
}

}  // namespace
