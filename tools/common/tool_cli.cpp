/*
 * Builds the name, version and usage strings for the tools' command lines; printing and exit
 * statuses are left to the caller.
 */
#include "tool_cli.h"

#include <sstream>

#include "kf_version.h"

namespace toolcli {

std::string programName(const char* argv0) {
  const std::string path = argv0 != nullptr ? argv0 : "";
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string versionText(const std::string& name) {
  return name + " (kfinstal) " + kf::version + "\n";
}

std::string usageText(const std::string& usage, const std::string& shortName, const std::string& name) {
  constexpr std::size_t indent = 7;  // "usage: ", and the lines below it aligned with the name
  std::istringstream lines(usage);
  std::string result;
  bool inUsage = false;
  for (std::string line; std::getline(lines, line);) {
    const std::string head = line.substr(0, indent);
    // An indented line belongs to the usage only directly after another usage line, so indented
    // prose further down keeps its wording.
    inUsage = head == "usage: " || head == "Usage: " || (inUsage && head == std::string(indent, ' '));
    const std::size_t end = indent + shortName.size();
    // The name must end at a blank or the line's end: "olndump FILE" is renamed, "olndumpx" is
    // not.
    if (inUsage && line.compare(indent, shortName.size(), shortName) == 0 &&
        (line.size() == end || line[end] == ' '))
      line.replace(indent, shortName.size(), name);
    result += line;
    result += '\n';
  }
  return result;
}

}  // namespace toolcli
