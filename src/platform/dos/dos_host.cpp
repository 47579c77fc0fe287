#include "platform/dos/dos_host.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/dos/dos_names.h"
#include "platform/dos/host_names.h"

namespace platform {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// What DOS sees at `path`. `keepable`: a watch on the entry's directory reports every change to what
// was seen, so it may be kept until the watch says otherwise. Not so for a link (its target lies
// elsewhere), a directory (what is made in it changes its time, and only its own watch is told) or a
// file with another name somewhere (written through that name, no report reaches this directory).
HostStatus statusOf(const std::string& path, const std::string& root, bool& keepable) {
  keepable = false;
  HostStatus status;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return status;
  if (S_ISLNK(info.st_mode)) {
    if (!insideRoot(path, root) || stat(path.c_str(), &info) != 0) return status;
  } else {
    keepable = !S_ISDIR(info.st_mode) && info.st_nlink == 1;
  }
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return status;
  status.visible = true;
  status.directory = S_ISDIR(info.st_mode);
  status.readOnly = (info.st_mode & S_IWUSR) == 0;
  status.size =
      status.directory ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(info.st_size, UINT32_MAX));
  status.modified = info.st_mtime;
  return status;
}

std::optional<HostEntry> entryOf(const HostStatus& status, const std::string& hostName,
                                 const std::string& dosName) {
  if (!status.visible) return std::nullopt;
  HostEntry entry;
  entry.dosName = dosName;
  entry.hostName = hostName;
  entry.directory = status.directory;
  entry.readOnly = status.readOnly;
  entry.size = status.size;
  entry.modified = status.modified;
  return entry;
}

// An entry of a watched directory: from what is kept of it, else from the host, kept where it can be.
std::optional<HostEntry> watchedEntry(WatchedNames& names, const std::string& directory,
                                      const std::string& hostName, const std::string& dosName,
                                      const std::string& root) {
  auto kept = names.statuses->find(hostName);
  if (kept != names.statuses->end()) return entryOf(kept->second, hostName, dosName);
  bool keepable = false;
  const HostStatus status = statusOf(hostChildPath(directory, hostName), root, keepable);
  if (keepable) names.statuses->emplace(hostName, status);
  return entryOf(status, hostName, dosName);
}

// The host names a watched directory has for `dosName`, in the order a lookup tries them: the one
// spelled exactly as DOS spells it, then the others in byte order.
std::vector<std::string> candidatesFor(const WatchedNames& names, const std::string& dosName) {
  auto found = names.byDosName->find(dosName);
  if (found == names.byDosName->end()) return {};
  std::vector<std::string> candidates = found->second;
  if (candidates.size() == 1) return candidates;
  const std::string exactName = hostNameFromDos(dosName);
  std::sort(candidates.begin(), candidates.end(), [&](const std::string& a, const std::string& b) {
    if ((a == exactName) != (b == exactName)) return a == exactName;
    return a < b;
  });
  return candidates;
}

// The first visible entry among the candidates that are not hidden.
std::optional<HostEntry> firstVisible(WatchedNames& names, const std::string& directory,
                                      const std::string& dosName, const std::string& root,
                                      const HiddenName& hidden) {
  for (const std::string& hostName : candidatesFor(names, dosName)) {
    if (hidden && hidden(hostName)) continue;
    if (std::optional<HostEntry> entry = watchedEntry(names, directory, hostName, dosName, root)) return entry;
  }
  return std::nullopt;
}

}  // namespace

std::uint8_t HostEntry::attributes() const {
  std::uint8_t attributes = 0;
  if (readOnly) attributes |= fileAttributes::readOnly;
  if (directory) attributes |= fileAttributes::directory;
  return attributes;
}

bool insideRoot(const std::string& path, const std::string& root) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  std::string_view real(resolved);
  if (real == root) return true;
  if (root == "/") return true;
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

std::optional<HostEntry> inspectEntry(const std::string& directory, const std::string& hostName,
                                      const std::string& dosName, const std::string& root) {
  bool keepable = false;
  return entryOf(statusOf(hostChildPath(directory, hostName), root, keepable), hostName, dosName);
}

bool listDirectory(const std::string& directory, const std::string& root, std::vector<HostEntry>& entries,
                   const std::function<bool(const std::string& dosName)>& wanted, const HiddenName& hidden) {
  entries.clear();
  if (std::optional<WatchedNames> names = watchedNames(directory)) {
    // The names are current: no listing, and a stat only of an entry not seen since it last changed.
    for (const auto& [dosName, hostNames] : *names->byDosName) {
      if (wanted && !wanted(dosName)) continue;
      if (std::optional<HostEntry> entry = firstVisible(*names, directory, dosName, root, hidden))
        entries.push_back(std::move(*entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const HostEntry& a, const HostEntry& b) { return a.dosName < b.dosName; });
    return true;
  }
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
  if (!dir) return false;
  std::vector<HostEntry> found;
  while (dirent* item = readdir(dir.get())) {
    std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;
    std::optional<std::string> dosName = dosNameFromHost(name);
    if (!dosName || (wanted && !wanted(*dosName))) continue;
    if (hidden && hidden(std::string(name))) continue;
    std::optional<HostEntry> entry = inspectEntry(directory, std::string(name), *dosName, root);
    if (entry) found.push_back(std::move(*entry));
  }
  auto rank = [](const HostEntry& e) { return hostNameFromDos(e.dosName) == e.hostName ? 0 : 1; };
  std::sort(found.begin(), found.end(), [&](const HostEntry& a, const HostEntry& b) {
    if (a.dosName != b.dosName) return a.dosName < b.dosName;
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.hostName < b.hostName;
  });
  for (HostEntry& entry : found) {
    if (entries.empty() || entries.back().dosName != entry.dosName) entries.push_back(std::move(entry));
  }
  return true;
}

std::optional<HostEntry> findEntry(const std::string& directory, const std::string& dosName,
                                   const std::string& root, const HiddenName& hidden) {
  if (std::optional<WatchedNames> names = watchedNames(directory))
    return firstVisible(*names, directory, dosName, root, hidden);

  // Most names on the host are spelled as DOS spells them; try that before reading the directory.
  const std::string exactName = hostNameFromDos(dosName);
  const bool exactHidden = hidden && hidden(exactName);
  if (!exactHidden) {
    if (std::optional<HostEntry> exact = inspectEntry(directory, exactName, dosName, root)) return exact;
  }

  // Otherwise look through the names only, and inspect just the host names that give this DOS name:
  // a miss, the common case of an existence test, then costs no stat of the other entries.
  std::vector<std::string> candidates;
  if (!hostNamesFor(directory, dosName, candidates)) return std::nullopt;
  // The same choice as listDirectory: the first visible one in byte order.
  for (const std::string& hostName : candidates) {
    if (hostName == exactName || (hidden && hidden(hostName))) continue;
    if (std::optional<HostEntry> entry = inspectEntry(directory, hostName, dosName, root)) return entry;
  }
  return std::nullopt;
}

void toDosDateTime(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local) || local.tm_year < 80) {
    date = (1 << 5) | 1;  // 1 January 1980, the earliest DOS can say
    time = 0;
    return;
  }
  if (local.tm_year > 207) {
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                    (std::min(local.tm_sec, 59) / 2));
}

std::int64_t fromDosDateTime(std::uint16_t date, std::uint16_t time) {
  // mktime looks at the host's zone file again at every call, and a run stamps its copies mostly with
  // one date and time: the last answer stands for as long as the zone named by TZ is the same.
  struct Answer {
    bool valid = false;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::optional<std::string> zone;
    std::int64_t seconds = 0;
  };
  thread_local Answer last;
  const char* zoneVariable = std::getenv("TZ");
  const std::optional<std::string> zone =
      zoneVariable ? std::optional<std::string>(zoneVariable) : std::nullopt;
  if (last.valid && last.date == date && last.time == time && last.zone == zone) return last.seconds;
  std::tm local{};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = std::clamp((date >> 5) & 0x0F, 1, 12) - 1;
  local.tm_mday = std::clamp(date & 0x1F, 1, 31);
  local.tm_hour = std::min(time >> 11, 23);
  local.tm_min = std::min((time >> 5) & 0x3F, 59);
  local.tm_sec = std::min((time & 0x1F) * 2, 59);
  local.tm_isdst = -1;
  last = {true, date, time, zone, static_cast<std::int64_t>(std::mktime(&local))};
  return last.seconds;
}

FreeSpace clusterGeometry(std::uint64_t totalBytes, std::uint64_t freeBytes) {
  constexpr std::uint64_t sectorSize = 512;
  constexpr std::uint64_t maxClusters = 65535;
  std::uint64_t sectors = totalBytes / sectorSize;
  std::uint64_t perCluster = 1;
  while (perCluster < 32768 && sectors / perCluster > maxClusters) perCluster *= 2;
  FreeSpace space;
  space.bytesPerSector = sectorSize;
  space.sectorsPerCluster = static_cast<std::uint16_t>(perCluster);
  space.totalClusters = static_cast<std::uint16_t>(std::min(sectors / perCluster, maxClusters));
  space.availableClusters = static_cast<std::uint16_t>(
      std::min(freeBytes / sectorSize / perCluster, std::uint64_t{space.totalClusters}));
  return space;
}

HostFailure classifyHostError(int error, IoDirection direction, std::uint16_t missing) {
  switch (error) {
    case ENOENT:
      return {false, missing};
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return {false, dosErrors::pathNotFound};
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case EINVAL:
    case EBUSY:
    case ETXTBSY:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EOVERFLOW:
      return {false, dosErrors::accessDenied};
    case EMFILE:
    case ENFILE:
      return {false, dosErrors::tooManyOpenFiles};
    case EXDEV:
      return {false, dosErrors::notSameDevice};
    case EBADF:
      return {false, dosErrors::invalidHandle};
    case ENOMEM:
      return {false, dosErrors::insufficientMemory};
    case EROFS:
      return {true, deviceErrors::writeProtected};
    default:
      // EIO and everything the host cannot explain: the disk itself failed.
      return {true, direction == IoDirection::read    ? deviceErrors::readFault
                    : direction == IoDirection::write ? deviceErrors::writeFault
                                                      : deviceErrors::generalFailure};
  }
}

}  // namespace platform
