// What is kept of host directories between lookups: their names, for DOS names that the host spells
// in another case, and the real directories on the paths walked down from a drive root. A directory's
// names are read once and kept for as long as they can be shown to be current: on a local file system
// the directory is watched, so every change to it, ours or anyone's, updates the kept names in place;
// elsewhere names are kept only for a directory that has been left alone for a while, and any change
// to it moves its status-change time past the kept one. Directories on a walk are kept only where
// they are watched. In a watched directory what a stat said of an entry is kept too, until the watch
// reports anything on its name. As everywhere in the virtual DOS, a drive root's own path is trusted
// to go on naming the drive's directory.
//
// The watches' reports are taken in at the first lookup after `expectHostChanges`, which every DOS call
// makes as it starts: a change made from outside between two calls is seen by the second, and a call
// that looks up several names reads the reports once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// The host path of `name` in `directory` ("/" joins them unless `directory` ends in one).
std::string hostChildPath(const std::string& directory, std::string_view name);

// The host names in `directory` that give the DOS name `dosName`, in byte order. False when the
// directory cannot be read. Part of a walk (below): the changes seen by the watches are taken in
// when a walk starts.
bool hostNamesFor(const std::string& directory, const std::string& dosName, std::vector<std::string>& names);

// A walk down a path from a drive root that need not look at each directory on the way again.
// `startWalk` before each walk; then, for each directory on the way, `knownSubdirectory` gives the
// host name of the real subdirectory that DOS names `dosName`, when an earlier walk found it and
// nothing has changed it or any directory above it since; after finding one by looking,
// `rememberSubdirectory`. A link is never remembered, and nothing below one: each walk looks there.
void startWalk(const std::string& root);
std::optional<std::string> knownSubdirectory(const std::string& directory, const std::string& dosName);
void rememberSubdirectory(const std::string& directory, const std::string& dosName,
                          const std::string& hostName);

// A number that changes whenever the watch on `directory` reports a change in it (a name made, removed
// or renamed, a file's bytes written, its attributes or times changed, by us or by anyone) and whenever
// the directory stops or starts being kept; 0 while it is not watched. Changes are taken in at a
// call's first lookup, so this tells what the watch had seen by the last lookup.
std::uint64_t watchedDirectoryChanges(const std::string& directory);

// Something may have changed on the host since the last lookup (a DOS call begins, or the call in
// progress changed a directory): the next lookup first takes in what the watches saw.
void expectHostChanges();

// What DOS sees of a host entry, from its stat.
struct HostStatus {
  bool visible = false;  // a regular file or a directory: DOS sees nothing else
  bool directory = false;
  bool readOnly = false;  // the owner write bit is missing
  std::uint32_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

// The kept names of a watched directory, and the statuses kept with them: a status stands until the
// watch reports anything on its name (made, removed, renamed, written, its attributes or times changed),
// so the caller keeps one only where that watch sees every change to the entry. Valid until the next
// call into this file.
struct WatchedNames {
  const std::unordered_map<std::string, std::vector<std::string>>* byDosName;  // host names, unsorted
  std::unordered_map<std::string, HostStatus>* statuses;                      // by host name
};
// Nothing where `directory` is not watched (the caller asks the host, as for any directory). A directory
// that is watched because a walk passes through it has its names read now, once.
std::optional<WatchedNames> watchedNames(const std::string& directory);

// For tests: whether directories on local file systems are watched (on by default; switching forgets
// every kept listing, switching off closes the notification instance), whether `directory` lies
// where it can be, and how many times a directory has been read for lookups so far.
void watchHostDirectories(bool on);
bool canWatchHostDirectory(const std::string& directory);
unsigned hostDirectoryReads();

}  // namespace platform
