// The virtual DOS's own state, shared by the files that implement it: drives and their diskettes,
// the handle table, faults and counters, and the bookkeeping of one call.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_host.h"
#include "platform/dos/host_names.h"
#include "platform/dos/virtual_dos.h"

namespace platform {

inline constexpr int driveCount = 26;
// DOS's per-process handle table: 0 to 4 are the standard devices, so 15 files can be open at once.
inline constexpr int handleTableSize = 20;
inline constexpr int firstFileHandle = 5;
// The longest current directory DOS keeps: 63 characters and the NUL in function 47h's 64 bytes.
inline constexpr std::size_t maxCurrentDirectory = 63;

class FatImage;
struct FileMap;

struct Drive {
  bool mapped = false;
  bool removable = false;          // A: and B:
  std::vector<std::string> disks;  // canonical host roots, one per diskette
  std::vector<bool> imageDisks;    // which of them are diskette image files instead
  std::shared_ptr<FatImage> image;  // the image in the drive, read as it went in; null if unreadable
  int inserted = 0;                // 1-based diskette in the drive, 0 = empty
  int lastInserted = 0;            // what re-inserting puts back
  bool writeProtected = false;
  std::optional<std::uint64_t> freeBytes;
  std::vector<std::string> currentDirectory;  // components below the root; kept across a swap
  // The host directory of the diskette in the drive; none for an image (see virtual_dos_image.cpp).
  const std::string* root() const {
    return inserted > 0 && !holdsImage() ? &disks[static_cast<std::size_t>(inserted - 1)] : nullptr;
  }
  bool holdsImage() const { return inserted > 0 && imageDisks[static_cast<std::size_t>(inserted - 1)]; }
};

// A file open on a diskette image: where its bytes lie, and the image it was opened on.
struct ImageFile;

// Bytes a handle has read of its host file, kept to serve later reads of the same bytes without
// asking the host again: one run of the file from `start`. Writes through any of our handles on the
// file keep it true (see virtual_dos_files.cpp); a change the watch sees in the file's directory
// drops it.
struct ReadCache {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  std::uint64_t start = 0;
  bool reachesEnd = false;    // the file ended where the bytes do when they were read
  std::uint64_t changes = 0;  // watchedDirectoryChanges of the file's directory when they were read
  std::uint64_t furthest = 0;  // the end of the furthest read so far
  bool rereads = false;        // a read went back before it: the file is read more than once
  bool holds() const { return size > 0 || reachesEnd; }
  void drop() {
    size = 0;
    reachesEnd = false;
  }
};

// Which host file a descriptor is open on, asked of the host only when two handles must be told apart.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct OpenFile {
  int fd = -1;
  int drive = 0;
  int disk = 0;  // the diskette it lives on (0 on a fixed drive)
  OpenAccess access = OpenAccess::read;
  bool written = false;
  std::string hostPath;  // where it was opened, for the flush it owes once closed
  // DOS's file pointer, kept here rather than in the host descriptor: transfers name their place
  // (pread, pwrite), so moving it costs no host call.
  std::uint64_t position = 0;
  std::shared_ptr<ImageFile> image = nullptr;  // set for a file on a diskette image (fd is then -1)
  std::string directory = {};                  // the host directory it was opened in
  ReadCache cache = {};
  std::optional<FileIdentity> identity = {};
  std::uint64_t opened = 0;  // the order of the opens and creates that made the handles
  bool made = false;         // a new file, created by this handle
};

// A closed file whose data is not yet on stable storage. Up to `maxHeldDescriptors` of them keep the
// descriptor their close would have closed, so that paying the flush needs no new open; the others
// are opened again by their path, as is one whose descriptor was let go.
struct OwedFile {
  std::string hostPath;
  int fd = -1;
  bool writing = false;  // its writeback has been started
};
inline constexpr std::size_t maxHeldDescriptors = 16;

enum class OpKind {
  open,
  create,
  close,
  read,
  write,
  seek,
  commit,
  time,
  find,
  attr,
  mkdir,
  rmdir,
  remove,
  rename,
  chdir,
  free,
  any
};
inline constexpr std::size_t opKindCount = static_cast<std::size_t>(OpKind::any) + 1;

// A path resolved to the host: the directory it lies in and, if it exists, its entry.
struct Located {
  int drive = 0;
  const std::string* root = nullptr;
  std::vector<std::string> components;
  bool hasFinal = false;
  std::string directory;           // host path of the directory holding the final component (or of
                                   // the named directory itself when there is no final component)
  std::optional<HostEntry> entry;  // the final component, when it exists
  std::string hostPath() const { return entry ? hostChildPath(directory, entry->hostName) : directory; }
};

// A file DOS has deleted that the host keeps under its name until it is retired: then a rename onto
// the name replaces it in one host rename, and the name never stands empty on the host.
struct DeletedFile {
  int drive = 0;
  std::string directory;  // host directory
  std::string hostName;
  std::string dosName;
  std::string hostPath() const { return hostChildPath(directory, hostName); }
};

struct VirtualDos::State {
  std::array<Drive, driveCount> drives{};
  int currentDrive = 2;
  std::array<std::optional<OpenFile>, handleTableSize> handles{};
  bool verify = false;
  std::vector<std::string> environment;
  CriticalErrorHandler handler;
  std::function<void()> activity;
  std::function<void(const std::string&)> trace;
  VirtualDos::EffectHook effect;
  std::array<std::string, handleTableSize> createdAs{};  // per handle: the DOS path it created, for `effect`
  std::vector<InjectedFault> faults;
  std::array<unsigned, opKindCount> counts{};
  unsigned fileSyncs = 0;
  unsigned directorySyncs = 0;
  unsigned flushes = 0;                  // data flushes paid inside calls, counted for flush faults
  std::vector<DeletedFile> deleted;      // deleted for DOS, still on the host
  std::vector<OwedFile> owedFiles;       // closed files whose data is not yet on stable storage
  std::uint64_t opens = 0;               // handles made so far, to number them
  ReadCache spareCache;                  // the memory of a closed handle's cache, for the next one
  std::vector<std::string> owedDirectories;  // directories whose changes are not yet durable
  std::optional<CriticalError> lastDeviceError;  // of the call in progress, for the trace

  Drive* drive(int index) {
    return index >= 0 && index < driveCount && drives[static_cast<std::size_t>(index)].mapped
               ? &drives[static_cast<std::size_t>(index)]
               : nullptr;
  }
  OpenFile* file(FileHandle handle) {
    return handle < handleTableSize && handles[handle] ? &*handles[handle] : nullptr;
  }

  // Calls the critical-error handler (which normally throws); DOS's "fail" when it returns.
  DosResult deviceError(std::uint8_t code, int drive, bool writing);
  DosResult hostError(int error, IoDirection direction, std::uint16_t missing, int drive);
  // Resolves a DOS path; a drive without a diskette raises "drive not ready" unless `quiet`. With
  // `wildcards` (a search) the final component is left for the caller: `entry` stays empty.
  DosResult locate(std::string_view path, bool wildcards, bool writing, Located& out, bool quiet = false);
  // The diskette a handle's file lives on must still be in its drive.
  DosResult checkDisk(const OpenFile& file, bool writing);
  void syncDirectory(const std::string& directory);
  // A change to a host directory: made durable now while verify is on, else owed until `settle`.
  void changedDirectory(const std::string& directory);
  // Flushes an open file's data (with `everything`, its times and attributes too), counted for flush
  // faults; the call's failure when it cannot.
  DosResult flushData(int fd, int drive, bool everything);
  // Flushes the data a closed file still owes, before a rename publishes it.
  DosResult payOwedData(const std::string& hostPath, int drive);
  // What is owed for `hostPath`, or the end of `owedFiles`.
  std::vector<OwedFile>::iterator owedFor(const std::string& hostPath);
  // Pays every flush owed: data, then directories. Nothing reports a failure here.
  void settle();
  // A closed file that was written, in host `directory`, owes its flush. True when its descriptor `fd`
  // is kept for it (the caller then does not close it).
  bool oweData(const std::string& hostPath, const std::string& directory, int fd);
  // What is owed for `hostPath` is forgotten (the file is gone for good), or, with `keepOwing`, only
  // its descriptor is let go: the flush, still owed, is then paid for whatever stands at the path.
  void releaseOwed(const std::string& hostPath, bool keepOwing);
  // Starts the writeback of the owed files that kept their descriptors, where not yet started.
  void startOwedWriteback();

  // The names that deleted files keep in a host directory, as a lookup passes over them (empty when
  // there are none).
  HiddenName hiddenIn(const std::string& directory) const;
  const DeletedFile* deletedFile(const std::string& directory, const std::string& dosName) const;
  // The delete of a deleted file takes effect on the host: the name is used again for something else.
  void retire(const std::string& directory, const std::string& dosName);
  // Every deleted file in `directory` or below it, before the directory itself changes.
  void retireBelow(const std::string& directory);
  void retireAll();
  // One trace line for a call that is not counted.
  void note(const std::string& line) {
    if (trace) trace(line);
  }
};

// The bookkeeping of one counted call: the activity hook, the counters, an injected fault, the trace.
class DosCall {
 public:
  DosCall(VirtualDos::State& state, OpKind kind, const char* name);
  ~DosCall();
  DosCall(const DosCall&) = delete;
  DosCall& operator=(const DosCall&) = delete;

  bool tracing() const { return static_cast<bool>(state_.trace); }
  void describe(std::string text) { description_ = std::move(text); }
  // Applies an injected fault due now; `drive` and `writing` go into a device error.
  DosResult fault(int drive, bool writing);
  // The byte limit of an injected disk-full fault, if one fired.
  std::optional<std::size_t> shortWrite() const { return shortWrite_; }
  DosResult finish(DosResult result, const std::string& detail = {});

 private:
  VirtualDos::State& state_;
  const char* name_;
  std::string description_;
  std::optional<InjectedFault> due_;
  std::optional<std::size_t> shortWrite_;
  bool finished_ = false;
};

std::string_view opKindName(OpKind kind);

}  // namespace platform
