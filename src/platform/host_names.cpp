#include "platform/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/dos_names.h"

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
constexpr std::uint32_t watchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The names of one directory that DOS can see, by DOS name.
struct NameListing {
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;  // the watch that keeps the names current; -1: kept while the times below stand
  timespec modified{};
  timespec changed{};
  std::unordered_map<std::string, std::vector<std::string>> byDosName;

  // Both take the same name any number of times, so a change seen while the names were being read is
  // applied safely whether or not the reading already showed it.
  void add(std::string_view hostName) {
    std::optional<std::string> dosName = dosNameFromHost(hostName);
    if (!dosName) return;
    std::vector<std::string>& names = byDosName[*dosName];
    if (std::find(names.begin(), names.end(), hostName) == names.end()) names.emplace_back(hostName);
  }
  void remove(std::string_view hostName) {
    std::optional<std::string> dosName = dosNameFromHost(hostName);
    if (!dosName) return;
    auto found = byDosName.find(*dosName);
    if (found == byDosName.end()) return;
    std::erase(found->second, hostName);
    if (found->second.empty()) byDosName.erase(found);
  }
};

struct NameCache {
  std::unordered_map<std::string, NameListing> listings;  // by host directory
  std::unordered_map<int, std::string> watched;           // watch descriptor to host directory
  int events = -1;                                        // the change notification descriptor
  bool eventsOpened = false;
  bool watching = true;
  unsigned reads = 0;
};

NameCache& nameCache() {
  static NameCache cache;
  return cache;
}

void forget(NameCache& cache, const std::string& directory) {
  auto found = cache.listings.find(directory);
  if (found == cache.listings.end()) return;
  if (found->second.watch >= 0) {
    inotify_rm_watch(cache.events, found->second.watch);
    cache.watched.erase(found->second.watch);
  }
  cache.listings.erase(found);
}

void forgetAll(NameCache& cache) {
  for (const auto& [watch, directory] : cache.watched) inotify_rm_watch(cache.events, watch);
  cache.watched.clear();
  cache.listings.clear();
}

// Brings every watched listing up to date with the changes made since the last look.
void applyEvents(NameCache& cache) {
  if (cache.watched.empty()) return;
  alignas(inotify_event) char buffer[8192];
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
      NameListing& listing = cache.listings[directory];
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) listing.add(name);
      if (event.mask & (IN_DELETE | IN_MOVED_FROM)) listing.remove(name);
    }
  }
}

// Closing the last descriptor of a notification instance that holds watches waits until the kernel
// has retired them: often several milliseconds, added to the end of every run. A child task keeps a
// copy of the descriptor and lets it go only once this process has ended (however it ends: the pipe
// closes with it), so that wait falls outside our run. Without the child the program works the same.
//
// The child shares our memory, so starting it copies nothing, but has its own descriptor table. It
// runs on a stack of its own, makes bare system calls only (no handlers, no exit handlers, no
// buffered output of ours may run there) and starts with every signal blocked.
struct KeeperStart {
  int lifeline = -1;
  int events = -1;
};
KeeperStart keeperStart;
alignas(64) char keeperStack[16384];

[[gnu::no_sanitize_address]] int keepLastCopy(void*) {
  syscall(SYS_dup3, keeperStart.lifeline, 0, 0);
  syscall(SYS_dup3, keeperStart.events, 1, 0);
  syscall(SYS_close_range, 2, ~0U, 0);
  char ignored;
  syscall(SYS_read, 0, &ignored, 1);  // returns when the last writing end, ours, closes
  syscall(SYS_exit, 0);
  return 0;
}

void handOverLastClose(int events) {
  int lifeline[2];
  if (pipe2(lifeline, O_CLOEXEC) != 0) return;
  keeperStart = {lifeline[0], events};
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  const int child = clone(keepLastCopy, keeperStack + sizeof keeperStack, CLONE_VM | SIGCHLD, nullptr);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  close(lifeline[0]);
  // On success the writing end stays open, unused, until this process ends.
  if (child < 0) close(lifeline[1]);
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
  // Through the descriptor, so the watch is on the very directory that is read.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return inotify_add_watch(cache.events, self.c_str(), watchedEvents);
}

const NameListing& keep(NameCache& cache, const std::string& directory, NameListing&& listing) {
  if (listing.watch >= 0) {
    // The same directory reached by another path shares the watch: only one listing may own it.
    auto other = cache.watched.find(listing.watch);
    if (other != cache.watched.end()) cache.listings.erase(other->second);
    cache.watched[listing.watch] = directory;
  }
  return cache.listings[directory] = std::move(listing);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Reads a directory's names; `before` is its status from just before.
const NameListing* readListing(NameCache& cache, const std::string& directory, const struct stat& before,
                               NameListing& scratch) {
  if (cache.listings.size() >= maxListings) forgetAll(cache);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  NameListing listing;
  struct stat opened {};
  if (fstat(fd, &opened) != 0) return nullptr;
  // Watched before it is read, so that no change made while it is read goes unseen.
  listing.watch = watchDirectory(cache, fd);
  listing.device = opened.st_dev;
  listing.inode = opened.st_ino;
  bool complete = true;
  for (;;) {
    errno = 0;
    dirent* item = readdir(dir.get());
    if (!item) {
      complete = errno == 0;
      break;
    }
    const std::string_view name(item->d_name);
    if (name != "." && name != "..") listing.add(name);
  }
  ++cache.reads;
  const std::time_t lastChange = std::max(before.st_mtim.tv_sec, before.st_ctim.tv_sec);
  const bool quiet = before.st_dev == opened.st_dev && before.st_ino == opened.st_ino &&
                     std::time(nullptr) - lastChange >= quietSeconds;
  if (complete && listing.watch >= 0) return &keep(cache, directory, std::move(listing));
  if (listing.watch >= 0) inotify_rm_watch(cache.events, listing.watch);
  listing.watch = -1;
  if (!complete || !quiet) {
    scratch = std::move(listing);
    return &scratch;
  }
  listing.modified = before.st_mtim;
  listing.changed = before.st_ctim;
  return &keep(cache, directory, std::move(listing));
}

const NameListing* currentListing(const std::string& directory, NameListing& scratch) {
  NameCache& cache = nameCache();
  applyEvents(cache);
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return nullptr;
  auto kept = cache.listings.find(directory);
  if (kept != cache.listings.end()) {
    const NameListing& listing = kept->second;
    const bool sameDirectory = listing.device == info.st_dev && listing.inode == info.st_ino;
    const bool unchanged = listing.watch >= 0 || (sameTime(listing.modified, info.st_mtim) &&
                                                  sameTime(listing.changed, info.st_ctim));
    if (sameDirectory && unchanged) return &listing;
    forget(cache, directory);
  }
  return readListing(cache, directory, info, scratch);
}

}  // namespace

bool hostNamesFor(const std::string& directory, const std::string& dosName, std::vector<std::string>& names) {
  names.clear();
  NameListing scratch;
  const NameListing* listing = currentListing(directory, scratch);
  if (!listing) return false;
  auto found = listing->byDosName.find(dosName);
  if (found != listing->byDosName.end()) names = found->second;
  std::sort(names.begin(), names.end());
  return true;
}

void watchHostDirectories(bool on) {
  NameCache& cache = nameCache();
  forgetAll(cache);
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

unsigned hostDirectoryReads() {
  return nameCache().reads;
}

}  // namespace platform
