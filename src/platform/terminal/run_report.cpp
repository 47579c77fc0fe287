/*
 * Turns the run's state into report lines, each built as one `ReportLine` and written once. The
 * start line carries two JSON values assembled by hand, the drives and the options, which go in
 * raw; the other fields pass through the line's own setters. The diskette line asks `dos` for the
 * drive's state at the moment of the call, so a change has to be made before it is reported.
 */
#include "platform/terminal/run_report.h"

#include <sys/stat.h>

#include "platform/dos/dos_names.h"
#include "platform/report.h"

namespace platform {

namespace {

std::string driveName(char letter) {
  return std::string{letter, ':'};
}

// Both letters are upper-cased, so a mapping for `a` is found by `A`. The first match wins; a
// drive without a mapping gives null, and the pointer leads into `options`.
const DriveMapping* mappingOf(const Options& options, char drive) {
  for (const DriveMapping& mapping : options.dos.drives)
    if (dosUpper(mapping.letter) == dosUpper(drive)) return &mapping;
  return nullptr;
}

std::string drivesJson(const Options& options, const VirtualDos& dos) {
  std::string json = "[";
  for (const DriveMapping& mapping : options.dos.drives) {
    // Only the opening bracket is there before the first drive, so a longer string means a comma
    // is due.
    if (json.size() > 1) json += ',';
    const char letter = dosUpper(mapping.letter);
    json += "{\"drive\":" + jsonString(driveName(letter)) + ",\"diskettes\":[";
    for (std::size_t i = 0; i < mapping.hostDirectories.size(); ++i) {
      if (i) json += ',';
      json += jsonString(mapping.hostDirectories[i]);
    }
    // Only A and B are asked for their diskette; other drives always report 1.
    json += "],\"inserted\":" + std::to_string(letter == 'A' || letter == 'B' ? dos.insertedDisk(letter) : 1);
    json += ",\"writeProtected\":" + std::string(mapping.writeProtected ? "true" : "false");
    if (mapping.freeBytes) json += ",\"freeBytes\":" + std::to_string(*mapping.freeBytes);
    json += "}";
  }
  return json + "]";
}

std::string optionsJson(const Options& options) {
  // Each field brings its own leading comma, so `cwd` has to be written first. An option left
  // empty becomes null, not "".
  const auto text = [](const char* key, const std::string& value) {
    return std::string(",\"") + key + "\":" + (value.empty() ? std::string("null") : jsonString(value));
  };
  std::string json = "{\"cwd\":" + jsonString(options.dos.currentDirectory);
  json += text("path", options.dos.path) + text("keys", options.keysFile) +
          text("screenLog", options.screenLogFile) + text("trace", options.traceFile) +
          text("recordKeys", options.recordKeysFile);
  json += std::string(",\"autoDisks\":") + (options.autoDisks ? "true" : "false");
  json += ",\"faults\":" + std::to_string(options.dos.faults.size());
  return json + "}";
}

}  // namespace

void reportStart(const Options& options, const VirtualDos& dos) {
  std::string version = versionText();  // "kfinstal 0.1.0\n"
  // "kfinstal 0.1.0\n" becomes "0.1.0". Without a space, npos + 1 wraps to 0 and the whole text
  // stays.
  version = version.substr(version.find(' ') + 1);
  if (!version.empty() && version.back() == '\n') version.pop_back();
  ReportLine("start")
      .text("version", version)
      .raw("drives", drivesJson(options, dos))
      .raw("options", optionsJson(options))
      .write();
}

void reportHostEffect(const char* kind, const std::string& dosPath, const std::string& hostPath,
                      const std::string& fromDos, const std::string& fromHost) {
  struct stat info {};
  // lstat does not follow a symbolic link, so the size is the link's own; any failure gives -1.
  const long long size = ::lstat(hostPath.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
  ReportLine line("host");
  line.text("effect", kind).text("dos", dosPath).text("host", hostPath);
  if (!fromDos.empty()) line.text("fromDos", fromDos).text("fromHost", fromHost);
  line.number("size", size).write();
}

void reportDiskette(const Options& options, const VirtualDos& dos, char drive, const char* by, int wanted) {
  const int inserted = dos.insertedDisk(drive);
  ReportLine line("diskette");
  line.text("drive", driveName(dosUpper(drive))).text("by", by).number("inserted", inserted);
  const DriveMapping* mapping = mappingOf(options, drive);
  // Diskettes count from 1 and the directories from 0: diskette 2 is hostDirectories[1], and 0
  // means none is inserted.
  if (inserted > 0 && mapping && std::size_t(inserted) <= mapping->hostDirectories.size())
    line.text("host", mapping->hostDirectories[std::size_t(inserted - 1)]);
  const std::string label = inserted > 0 ? dos.volumeLabel(drive) : std::string();
  if (!label.empty()) line.text("label", label);
  if (wanted > 0) line.number("wanted", wanted);
  line.write();
}

}  // namespace platform
