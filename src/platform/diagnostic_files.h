// The script that --check-script reads, whole, from the host.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Reads the whole file; false with "cannot read FILE: reason" in `error`.
bool readWholeFile(const std::string& path, std::vector<char>& bytes, std::string& error);

}  // namespace platform
