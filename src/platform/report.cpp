/*
 * Builds JSON objects field by field and appends each to the report descriptor as one line. A
 * ReportLine opens with its event, gathers fields through chained calls and reaches the file only
 * through write(), which does nothing while no report is open. Names and text values all pass
 * through jsonString, so they come out quoted and escaped. The descriptor is the only shared
 * state: openReport sets it, closeReport clears it, and reportSignalEnd reads it to add a final
 * line without allocating.
 */
#include "platform/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"

namespace platform {

namespace {

// -1 means no report is open. Volatile because a signal handler may read it between any two steps
// of the normal code.
volatile int reportFd = -1;

// Carries on after a short write and retries when a signal interrupts; any other failure drops the
// rest silently.
void writeAll(int fd, const char* bytes, std::size_t count) noexcept {
  while (count > 0) {
    const ssize_t done = ::write(fd, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    count -= static_cast<std::size_t>(done);
  }
}

// The length of the valid UTF-8 sequence at the front of `text`, 0 when there is none.
std::size_t utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  std::size_t length = first < 0x80 ? 1 : (first >> 5) == 6 ? 2 : (first >> 4) == 14 ? 3 : (first >> 3) == 30 ? 4 : 0;
  // A sequence cut off by the end of the text counts as invalid, so its bytes are converted
  // singly.
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

bool reporting() {
  return reportFd >= 0;
}

bool openReport(const std::string& path) {
  closeReport();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  reportFd = fd;
  return true;
}

void closeReport() {
  const int fd = reportFd;
  // Cleared before the close, so a signal arriving in between finds no report rather than a closed
  // descriptor.
  reportFd = -1;
  if (fd >= 0) ::close(fd);
}

std::string jsonString(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.front());
    const std::size_t length = utf8Length(text);
    if (length == 0) {
      appendUtf8(out, cp437ToUnicode(c));
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

// The object stays open here; write() adds the closing brace.
ReportLine::ReportLine(std::string_view event) : line_("{\"event\":" + jsonString(event)) {}

void ReportLine::key(std::string_view name) {
  line_ += ',';
  line_ += jsonString(name);
  line_ += ':';
}

ReportLine& ReportLine::text(std::string_view name, std::string_view value) {
  key(name);
  line_ += jsonString(value);
  return *this;
}

ReportLine& ReportLine::number(std::string_view name, long long value) {
  key(name);
  line_ += std::to_string(value);
  return *this;
}

ReportLine& ReportLine::flag(std::string_view name, bool value) {
  key(name);
  line_ += value ? "true" : "false";
  return *this;
}

ReportLine& ReportLine::texts(std::string_view name, const std::vector<std::string>& values) {
  key(name);
  line_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) line_ += ',';
    line_ += jsonString(values[i]);
  }
  line_ += ']';
  return *this;
}

// The value goes in unescaped and unchecked, so the caller must pass one complete JSON value
// without line breaks.
ReportLine& ReportLine::raw(std::string_view name, std::string_view json) {
  key(name);
  line_ += json;
  return *this;
}

void ReportLine::write() {
  if (reportFd < 0) return;
  const std::string whole = line_ + "}\n";
  writeAll(reportFd, whole.data(), whole.size());
}

void reportSignalEnd(int signal) noexcept {
  const int fd = reportFd;
  if (fd < 0) return;
  // As the shell sees it: 128 + the signal.
  char line[96] = "{\"event\":\"end\",\"how\":\"signal\",\"signal\":";
  std::size_t length = 0;
  while (line[length]) ++length;
  // Digits come out lowest first and are then copied backwards: 143 is stored as 3, 4, 1.
  const auto put = [&](int value) {
    char digits[12];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) > 0 && n < 11);
    while (n > 0) line[length++] = digits[--n];
  };
  put(signal);
  for (const char* p = ",\"status\":"; *p; ++p) line[length++] = *p;
  put(128 + signal);
  line[length++] = '}';
  line[length++] = '\n';
  writeAll(fd, line, length);
}

}  // namespace platform
