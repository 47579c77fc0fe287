// What every tool's command line does alike. Each tool answers --version and -h/--help (exit 0);
// a usage error says what is wrong and exits 2; a failure of the work itself exits 1. Installed,
// a tool is called kfinstal-NAME (a name no other package takes); in the build tree it keeps NAME.
#pragma once

#include <string>

namespace toolcli {

inline constexpr int failed = 1;
inline constexpr int usageError = 2;

// The name the tool was started by: "kfinstal-olndump" installed, "olndump" in the build tree.
std::string programName(const char* argv0);

// "olndump (kfinstal) 0.1.0\n", under the name it was started by.
std::string versionText(const std::string& name);

// `usage` written for `shortName`, with the name it was started by at the start of each usage line
// ("usage: olndump ...", "       olndump ...").
std::string usageText(const std::string& usage, const std::string& shortName, const std::string& name);

}  // namespace toolcli
