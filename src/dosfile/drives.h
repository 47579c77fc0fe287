// Drive, directory and path helpers over DOS, without the critical-error guard.
#pragma once

#include <cstdint>

namespace dosfile {

extern char startDirectory[67];

bool recordStartDirectory();
char checkDrive(char letter);
// The name to open, or nullptr. The result stays valid until the next call.
const char* findOnPath(const char* name);
std::int32_t fileSizeByName(const char* path, std::uint8_t attributes);

}  // namespace dosfile
