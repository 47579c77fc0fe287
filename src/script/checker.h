// The script checker behind --check-script: reads a script as the installer reads KFINSTAL.SCR and
// lists, with line numbers, everything that would end some run of it as "corrupted" or with "too many
// entries" (the fatal message itself names no cause). It follows every path the command loop can take
// from the start marker, so a fault in a command no path reaches is not reported.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/scripttext.h"

namespace script {

struct Finding {
  int line = 0;
  std::string message;
};

// The findings in line order; none for a sound script. Leaves the script loaded in `scriptStore`.
std::vector<Finding> checkScript(const std::vector<char>& bytes);

// One "FILE:LINE: message" line per finding.
std::string formatFindings(std::string_view file, const std::vector<Finding>& findings);

// Line numbers as an editor shows them (CR LF is one line break, a lone LF ends a line too), over the
// script loaded in `scriptStore` when `rebuild` was called.
class LineNumbers {
 public:
  void rebuild();
  int lineAt(ScriptPos pos) const;

 private:
  std::vector<ScriptPos> lineFeeds_;
};

}  // namespace script
