/*
 * One file pointer is both the log and its switch: while it is null, traceLine does nothing.
 */
#include "platform/trace.h"

#include <cstdio>

namespace platform {

namespace {
std::FILE* traceFile = nullptr;
}

bool tracing() {
  return traceFile != nullptr;
}

void traceLine(std::string_view line) {
  if (!traceFile) return;
  std::fwrite(line.data(), 1, line.size(), traceFile);
  std::fputc('\n', traceFile);
  std::fflush(traceFile);
}

bool openTrace(const std::string& path) {
  // An earlier log is closed even when the new path cannot be opened.
  closeTrace();
  traceFile = std::fopen(path.c_str(), "w");
  return traceFile != nullptr;
}

void closeTrace() {
  if (traceFile) std::fclose(traceFile);
  traceFile = nullptr;
}

}  // namespace platform
