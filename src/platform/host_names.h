// The names in host directories, for lookups of DOS names that the host spells in another case. A
// directory's names are read once and kept for as long as they can be shown to be current: on a local
// file system the directory is watched, so every change to it, ours or anyone's, updates the kept
// names in place; elsewhere names are kept only for a directory that has been left alone for a while,
// and any change to it moves its status-change time past the kept one.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The host names in `directory` that give the DOS name `dosName`, in byte order. False when the
// directory cannot be read.
bool hostNamesFor(const std::string& directory, const std::string& dosName, std::vector<std::string>& names);

// For tests: whether directories on local file systems are watched (on by default; switching forgets
// every kept listing, switching off closes the notification instance), whether `directory` lies
// where it can be, and how many times a directory has been read for lookups so far.
void watchHostDirectories(bool on);
bool canWatchHostDirectory(const std::string& directory);
unsigned hostDirectoryReads();

}  // namespace platform
