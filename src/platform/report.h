// The --report file: an account of the run, one JSON object a line, each written whole with one write
// as it happens, so a run that is killed leaves every line up to then. Off (and free) unless a file is
// open. The events and their fields are documented in the manual page (REPORT).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

bool reporting();
// Opens FILE for writing (replacing it); false with errno set when it cannot be opened.
bool openReport(const std::string& path);
void closeReport();

// `text` as a JSON string, quotes included; bytes that are not valid UTF-8 are taken as code page 437.
std::string jsonString(std::string_view text);

// One line: {"event":EVENT, fields in the order added}.
class ReportLine {
 public:
  explicit ReportLine(std::string_view event);
  ReportLine& text(std::string_view key, std::string_view value);
  ReportLine& number(std::string_view key, long long value);
  ReportLine& flag(std::string_view key, bool value);
  ReportLine& texts(std::string_view key, const std::vector<std::string>& values);
  ReportLine& raw(std::string_view key, std::string_view json);  // a value already in JSON
  // Writes the line (when a report is open).
  void write();

 private:
  void key(std::string_view name);
  std::string line_;
};

// For the fatal-signal handler: the end line of a run ended by `signal`, written with write(2) alone.
void reportSignalEnd(int signal) noexcept;

}  // namespace platform
