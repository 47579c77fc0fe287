#include "platform/dos/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dos_names.h"
#include "platform/dos/watch_keeper.h"

namespace platform {

namespace {

// File systems on which every change to a directory reaches a watch on it. Changes made by another
// machine (network file systems) or below an overlay never do, so directories there are not watched.
struct LocalFileSystem {
  std::uint32_t magic;  // statfs's f_type
  const char* name;
};
// clang-format off
constexpr LocalFileSystem localFileSystems[] = {
    {0x0000EF53, "ext2, ext3, ext4"},
    {0x58465342, "xfs"},
    {0x9123683E, "btrfs"},
    {0xF2F52010, "f2fs"},
    {0xCA451A4E, "bcachefs"},
    {0x01021994, "tmpfs"},
    {0x858458F6, "ramfs"},
    {0x00004D44, "vfat"},
    {0x2011BAB0, "exfat"},
};
// clang-format on

bool onLocalFileSystem(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  const auto magic = static_cast<std::uint32_t>(info.f_type);
  return std::any_of(std::begin(localFileSystems), std::end(localFileSystems),
                     [=](const LocalFileSystem& fs) { return fs.magic == magic; });
}

// An unwatched listing is kept only for a directory left alone for longer than the 2-second
// timestamps of the coarsest host file systems: any later change, by us or by anyone, then moves its
// status-change time (which no one can set back) past the kept one.
constexpr std::time_t quietSeconds = 3;
constexpr std::size_t maxListings = 64;
// Names made, removed and renamed, and whatever changes what a stat says of an entry (its bytes, its
// attributes and times; a close after writing catches a writer that mapped the file).
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE | IN_ONLYDIR;

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What is kept of one host directory: the names DOS can see in it, once read, and, for a directory on a
// walk down from a drive root, which of its names are real subdirectories.
struct KnownDirectory {
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;             // the watch that keeps it current; -1: names kept while the times below stand
  std::uint64_t changes = 0;  // see watchedDirectoryChanges
  timespec modified{};
  timespec changed{};
  bool listed = false;  // `byDosName` holds every name
  std::unordered_map<std::string, std::vector<std::string>> byDosName;
  // Reached from a drive root through real, watched directories only, each found after the one above
  // it was watched: while it is kept, no name on the way has changed, so its path still leads to it
  // without passing a link.
  bool anchored = false;
  // DOS name to host name of the anchored subdirectories; an empty host name: one that cannot be kept
  // (a link, or not watched), so each walk looks at it without trying again.
  std::unordered_map<std::string, std::string> subdirectories;
  // What the stat of an entry said, by host name, kept only while `watch` reports every change to it.
  std::unordered_map<std::string, HostStatus> statuses;

  // Both take the same name any number of times, so a change seen while the names were being read is
  // applied safely whether or not the reading already showed it. Either way the name now stands for
  // another entry, or none.
  void add(std::string_view hostName) {
    statuses.erase(std::string(hostName));
    std::optional<std::string> dosName = dosNameFromHost(hostName);
    if (!dosName) return;
    std::vector<std::string>& names = byDosName[*dosName];
    if (std::find(names.begin(), names.end(), hostName) == names.end()) names.emplace_back(hostName);
  }
  void remove(std::string_view hostName) {
    statuses.erase(std::string(hostName));
    std::optional<std::string> dosName = dosNameFromHost(hostName);
    if (!dosName) return;
    auto found = byDosName.find(*dosName);
    if (found == byDosName.end()) return;
    std::erase(found->second, hostName);
    if (found->second.empty()) byDosName.erase(found);
  }
};

struct NameCache {
  std::unordered_map<std::string, KnownDirectory> directories;  // by host path
  std::unordered_map<int, std::string> watched;                 // watch descriptor to host path
  std::unordered_set<std::string> unwatchedRoots;               // drive roots that cannot be watched
  int events = -1;                                              // the change notification descriptor
  bool eventsOpened = false;
  bool watching = true;
  bool changesWaiting = true;  // the watches may have reports not yet taken in
  unsigned reads = 0;
  std::uint64_t changes = 0;  // the last number given to a directory's changes
};

NameCache& nameCache() {
  static NameCache cache;
  return cache;
}

bool within(const std::string& path, const std::string& directory) {
  if (path.size() <= directory.size() || path.compare(0, directory.size(), directory) != 0) return false;
  return directory.back() == '/' || path[directory.size()] == '/';
}

// Forgets `directory` and everything kept below it: what was kept of a directory below could have
// been reached only through it, so nothing there can be trusted once it is no longer watched.
void forget(NameCache& cache, const std::string& directory) {
  for (auto it = cache.directories.begin(); it != cache.directories.end();) {
    if (it->first != directory && !within(it->first, directory)) {
      ++it;
      continue;
    }
    if (it->second.watch >= 0) {
      inotify_rm_watch(cache.events, it->second.watch);
      cache.watched.erase(it->second.watch);
    }
    it = cache.directories.erase(it);
  }
}

void forgetAll(NameCache& cache) {
  for (const auto& [watch, directory] : cache.watched) inotify_rm_watch(cache.events, watch);
  cache.watched.clear();
  cache.directories.clear();
}

// Brings everything watched up to date with the changes made since the last look.
void applyEvents(NameCache& cache) {
  if (cache.watched.empty()) return;
  constexpr std::size_t largestEvent = sizeof(inotify_event) + NAME_MAX + 1;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = read(cache.events, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // nothing more waiting
    for (const char* at = buffer; at < buffer + got;) {
      inotify_event event;
      std::memcpy(&event, at, sizeof event);
      const std::string_view name(at + sizeof event, strnlen(at + sizeof event, event.len));
      at += sizeof event + event.len;
      if (event.mask & IN_Q_OVERFLOW) {
        forgetAll(cache);  // changes were lost: nothing kept can be trusted
        continue;
      }
      auto watch = cache.watched.find(event.wd);
      if (watch == cache.watched.end()) continue;
      const std::string directory = watch->second;
      if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        forget(cache, directory);
        continue;
      }
      KnownDirectory& known = cache.directories[directory];
      known.changes = ++cache.changes;
      if (!(event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))) {
        // Bytes, attributes or times: the name stands, what its stat said does not.
        if (!name.empty()) {
          known.statuses.erase(std::string(name));
          continue;
        }
        // The directory's own attributes: whether it can still be read is for the host to say again.
        known.statuses.clear();
        known.listed = false;
        continue;
      }
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) known.add(name);
      if (event.mask & (IN_DELETE | IN_MOVED_FROM)) known.remove(name);
      // Whatever the name now is, it is looked at afresh, and so is everything that lay below it.
      if (std::optional<std::string> dosName = dosNameFromHost(name)) known.subdirectories.erase(*dosName);
      forget(cache, hostChildPath(directory, name));
    }
    // A read hands over every event that fits: with room left for the largest, none was left waiting,
    // and asking again would only be told so.
    if (static_cast<std::size_t>(got) <= sizeof buffer - largestEvent) return;
  }
}

// Once per DOS call, at its first lookup: the events are read then, and not again until something may
// have changed.
void takeInChanges(NameCache& cache) {
  if (!cache.changesWaiting) return;
  cache.changesWaiting = false;
  applyEvents(cache);
}

// A watch on the directory open as `fd`, or -1 where changes cannot be watched.
int watchDirectory(NameCache& cache, int fd) {
  if (!cache.watching || !onLocalFileSystem(fd)) return -1;
  if (!cache.eventsOpened) {
    cache.eventsOpened = true;
    cache.events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (cache.events >= 0) handOverLastClose(cache.events);
  }
  if (cache.events < 0) return -1;
  // Through the descriptor, so the watch is on the very directory that is open.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return inotify_add_watch(cache.events, self.c_str(), watchedEvents);
}

// Called before a new watch is made: forgetting everything after it could take that very watch
// away (one directory reached by two paths has one watch).
void makeRoom(NameCache& cache) {
  if (cache.directories.size() >= maxListings) forgetAll(cache);
}

KnownDirectory& keep(NameCache& cache, const std::string& directory, KnownDirectory&& known) {
  if (known.watch >= 0) {
    // The same directory reached by another path shares the watch: only one path may own it.
    auto other = cache.watched.find(known.watch);
    if (other != cache.watched.end() && other->second != directory) {
      const std::string otherPath = other->second;
      cache.directories[otherPath].watch = -1;  // the watch stays, it is ours now
      forget(cache, otherPath);
    }
    cache.watched[known.watch] = directory;
    if (known.changes == 0) known.changes = ++cache.changes;
  }
  return cache.directories[directory] = std::move(known);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Reads a directory's names into what is kept of it; `before` is its status from just before.
KnownDirectory* readListing(NameCache& cache, const std::string& directory, const struct stat& before,
                                  KnownDirectory& scratch) {
  makeRoom(cache);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0) return nullptr;
  KnownDirectory known;
  auto kept = cache.directories.find(directory);
  const bool keptWatched = kept != cache.directories.end() && kept->second.watch >= 0 &&
                           kept->second.device == opened.st_dev && kept->second.inode == opened.st_ino;
  if (!keptWatched && kept != cache.directories.end()) forget(cache, directory);
  if (keptWatched) {
    known = std::move(kept->second);  // what is known of its subdirectories stays
  } else {
    // Watched before it is read, so that no change made while it is read goes unseen.
    known.watch = watchDirectory(cache, fd);
    known.device = opened.st_dev;
    known.inode = opened.st_ino;
  }
  known.byDosName.clear();
  bool complete = true;
  for (;;) {
    errno = 0;
    dirent* item = readdir(dir.get());
    if (!item) {
      complete = errno == 0;
      break;
    }
    const std::string_view name(item->d_name);
    if (name != "." && name != "..") known.add(name);
  }
  ++cache.reads;
  known.listed = complete;
  if (known.watch >= 0) return &keep(cache, directory, std::move(known));
  const std::time_t lastChange = std::max(before.st_mtim.tv_sec, before.st_ctim.tv_sec);
  const bool quiet = before.st_dev == opened.st_dev && before.st_ino == opened.st_ino &&
                     std::time(nullptr) - lastChange >= quietSeconds;
  if (!complete || !quiet) {
    scratch = std::move(known);
    return &scratch;
  }
  known.modified = before.st_mtim;
  known.changed = before.st_ctim;
  return &keep(cache, directory, std::move(known));
}

KnownDirectory* currentListing(const std::string& directory, KnownDirectory& scratch) {
  NameCache& cache = nameCache();
  auto kept = cache.directories.find(directory);
  // An anchored directory is still the one at its path: no need to ask the host.
  if (kept != cache.directories.end() && kept->second.anchored && kept->second.listed) return &kept->second;
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return nullptr;
  if (kept != cache.directories.end() && !kept->second.anchored) {
    KnownDirectory& known = kept->second;
    const bool sameDirectory = known.device == info.st_dev && known.inode == info.st_ino;
    const bool unchanged =
        known.watch >= 0 || (sameTime(known.modified, info.st_mtim) && sameTime(known.changed, info.st_ctim));
    if (sameDirectory && unchanged && known.listed) return &known;
    if (!sameDirectory || !unchanged) forget(cache, directory);
  }
  return readListing(cache, directory, info, scratch);
}

// Watches the directory at `path` as an anchored one; `noLinks` refuses a link in its place. What is
// already kept of the very same directory, watched, stays (its names are current).
KnownDirectory* anchor(NameCache& cache, const std::string& path, bool noLinks) {
  makeRoom(cache);
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noLinks ? O_NOFOLLOW : 0));
  if (fd < 0) return nullptr;
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    close(fd);
    return nullptr;
  }
  auto kept = cache.directories.find(path);
  if (kept != cache.directories.end() && kept->second.watch >= 0 && kept->second.device == opened.st_dev &&
      kept->second.inode == opened.st_ino) {
    close(fd);
    kept->second.anchored = true;
    return &kept->second;
  }
  if (kept != cache.directories.end()) forget(cache, path);
  KnownDirectory known;
  known.watch = watchDirectory(cache, fd);
  close(fd);
  if (known.watch < 0) return nullptr;
  known.device = opened.st_dev;
  known.inode = opened.st_ino;
  known.anchored = true;
  return &keep(cache, path, std::move(known));
}

}  // namespace

std::string hostChildPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool hostNamesFor(const std::string& directory, const std::string& dosName, std::vector<std::string>& names) {
  names.clear();
  takeInChanges(nameCache());
  KnownDirectory scratch;
  const KnownDirectory* known = currentListing(directory, scratch);
  if (!known) return false;
  auto found = known->byDosName.find(dosName);
  if (found != known->byDosName.end()) names = found->second;
  std::sort(names.begin(), names.end());
  return true;
}

void startWalk(const std::string& root) {
  NameCache& cache = nameCache();
  takeInChanges(cache);
  if (!cache.watching) return;
  auto kept = cache.directories.find(root);
  if (kept != cache.directories.end() && kept->second.anchored) return;
  if (cache.unwatchedRoots.count(root)) return;
  // The root is canonical: no link to refuse.
  if (!anchor(cache, root, false)) cache.unwatchedRoots.insert(root);
}

std::optional<std::string> knownSubdirectory(const std::string& directory, const std::string& dosName) {
  NameCache& cache = nameCache();
  takeInChanges(cache);
  auto parent = cache.directories.find(directory);
  if (parent == cache.directories.end() || !parent->second.anchored) return std::nullopt;
  auto step = parent->second.subdirectories.find(dosName);
  if (step == parent->second.subdirectories.end() || step->second.empty()) return std::nullopt;
  auto child = cache.directories.find(hostChildPath(directory, step->second));
  if (child == cache.directories.end() || !child->second.anchored) {
    parent->second.subdirectories.erase(step);  // its watch has gone: look again
    return std::nullopt;
  }
  return step->second;
}

void rememberSubdirectory(const std::string& directory, const std::string& dosName,
                          const std::string& hostName) {
  NameCache& cache = nameCache();
  auto above = cache.directories.find(directory);
  if (above == cache.directories.end() || !above->second.anchored) return;
  auto tried = above->second.subdirectories.find(dosName);
  if (tried != above->second.subdirectories.end() && tried->second.empty()) return;
  if (cache.directories.size() >= maxListings) {
    forgetAll(cache);  // full: this walk goes on looking, the next anchors anew
    return;
  }
  const std::string path = hostChildPath(directory, hostName);
  const bool anchored = anchor(cache, path, true) != nullptr;
  // Found after the directory above was watched: a change to the name since then is waiting in the
  // events and takes this back at the next look.
  auto parent = cache.directories.find(directory);
  if (parent != cache.directories.end() && parent->second.anchored)
    parent->second.subdirectories[dosName] = anchored ? hostName : std::string();
}

void expectHostChanges() {
  nameCache().changesWaiting = true;
}

std::optional<WatchedNames> watchedNames(const std::string& directory) {
  NameCache& cache = nameCache();
  takeInChanges(cache);
  auto kept = cache.directories.find(directory);
  // Never watched yet: the caller's look at the host is what may watch it.
  if (kept == cache.directories.end() || kept->second.watch < 0) return std::nullopt;
  KnownDirectory scratch;
  KnownDirectory* known = currentListing(directory, scratch);
  if (!known || known == &scratch || known->watch < 0 || !known->listed) return std::nullopt;
  return WatchedNames{&known->byDosName, &known->statuses};
}

void watchHostDirectories(bool on) {
  NameCache& cache = nameCache();
  forgetAll(cache);
  cache.unwatchedRoots.clear();
  cache.watching = on;
  if (!on && cache.events >= 0) {
    close(cache.events);  // the next watch starts a new instance
    cache.events = -1;
    cache.eventsOpened = false;
  }
}

bool canWatchHostDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool local = onLocalFileSystem(fd);
  close(fd);
  return local;
}

std::uint64_t watchedDirectoryChanges(const std::string& directory) {
  const NameCache& cache = nameCache();
  auto kept = cache.directories.find(directory);
  return kept != cache.directories.end() && kept->second.watch >= 0 ? kept->second.changes : 0;
}

unsigned hostDirectoryReads() {
  return nameCache().reads;
}

}  // namespace platform
