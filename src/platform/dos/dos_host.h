// The host side of a virtual drive: which host entries DOS can see and under what name, the rule that
// keeps every path inside its drive's root, host errors as DOS errors or device errors, and the
// translations of times and free space into DOS's units.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace platform {

struct HostEntry {
  std::string dosName;   // upper-case 8.3 name
  std::string hostName;  // the name in the host directory
  bool directory = false;
  bool readOnly = false;  // the owner write bit is missing
  std::uint32_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
  std::uint8_t attributes() const;
};

// The entry `hostName` of host directory `directory` as DOS sees it under `dosName`: nothing when it
// is neither a regular file nor a directory, or a symbolic link that is broken or leads outside `root`.
std::optional<HostEntry> inspectEntry(const std::string& directory, const std::string& hostName,
                                      const std::string& dosName, const std::string& root);

// Every visible entry of a host directory, one per DOS name, sorted by DOS name. Where several host
// names give the same DOS name, the one spelled exactly as DOS spells it wins, else the first in byte
// order. Only names that `wanted` accepts are inspected (a search for "*.TDF" stats no other entry).
// Host names that `hidden` accepts are passed over as if they were not there. False (with errno set)
// when the directory cannot be read. In a watched directory the kept names and statuses answer
// (host_names.h), so only an entry not seen since it last changed is stat'ed; findEntry likewise.
using HiddenName = std::function<bool(const std::string& hostName)>;
bool listDirectory(const std::string& directory, const std::string& root, std::vector<HostEntry>& entries,
                   const std::function<bool(const std::string& dosName)>& wanted = {},
                   const HiddenName& hidden = {});

// The visible entry named `dosName` in a host directory (case is ignored), passing over `hidden` names.
std::optional<HostEntry> findEntry(const std::string& directory, const std::string& dosName,
                                   const std::string& root, const HiddenName& hidden = {});

// True when `path`, with every link resolved, is `root` or lies below it.
bool insideRoot(const std::string& path, const std::string& root);

// DOS date and time words in local time: 2-second steps, years clamped to 1980..2107.
void toDosDateTime(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time);
std::int64_t fromDosDateTime(std::uint16_t date, std::uint16_t time);

// Function 36h's answer for a drive of `totalBytes` with `freeBytes` free: 512-byte sectors, the
// smallest power-of-two sectors per cluster that fits the drive in 65,535 clusters, counts capped.
FreeSpace clusterGeometry(std::uint64_t totalBytes, std::uint64_t freeBytes);

// What a failed host call means to DOS: a DOS error number, or a device error code for the
// critical-error handler.
struct HostFailure {
  bool device = false;
  std::uint16_t code = 0;
};
enum class IoDirection { none, read, write };
// `missing` is the DOS error for ENOENT (file or path not found, depending on the call).
HostFailure classifyHostError(int error, IoDirection direction, std::uint16_t missing);

}  // namespace platform
