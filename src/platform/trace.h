// The --trace log for script authors: one line for every command the installer executes, every built-in
// action with its outcome and every DOS call with its result. Off (and free) unless a file is open.
#pragma once

#include <string>
#include <string_view>

namespace platform {

bool tracing();
// Appends one line (a newline is added) and flushes, so the log is complete however the run ends.
void traceLine(std::string_view line);

// Opens FILE for writing (replacing it); false with errno set when it cannot be opened.
bool openTrace(const std::string& path);
void closeTrace();

}  // namespace platform
