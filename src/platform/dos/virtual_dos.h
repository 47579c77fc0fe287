// The DOS implementation: drives mapped to host directories, removable drives A: and B: holding a list
// of diskettes, device errors, free space from statvfs, and fault injection for tests.
//
// Drives: a mapping of A: or B: lists one host directory or diskette image file per diskette; any other
// letter maps exactly one. An image is read-only (see image_calls.h). Without any mapping, C: is the process's current working directory. Unmapped letters are
// invalid drives. Only entries with valid 8.3 names are visible, a symbolic link leading outside its
// drive's root is treated as absent, and nothing is ever created outside a drive's root.
//
// As DOS 3.30 (version() is 0x1E03): 15 files open at once; a name that is not 8.3 is refused, not
// cut short; a path on a drive that does not exist is "path not found"; findFirst with no match is
// "file not found", findNext at the end "no more files"; searches of a subdirectory with the directory
// attribute give "." and ".." first. `freeBytes` reports a drive of that size, all of it free.
//
// Replacing a file: DOS cannot rename onto an existing name, so a program replaces a file by deleting
// it and renaming its new copy onto the name. On the host that would leave the name empty in between.
// So a delete only hides the file from DOS (every call sees the name gone, free space counts it as
// freed) while the host keeps it; a rename onto its name replaces it in one host rename (under the
// host file's own name, whatever its case). Any other call on the name, and the program's normal end
// (`endProgram`), retire it: then it is removed from the host. A run cut short leaves it in place.
//
// Durability, whatever the verify flag: a closed file's data is flushed before a rename publishes it,
// and the directory changes are made durable before the installer reads a key (`settle`) and at the
// end. A flush that fails makes the call that pays it fail. With verify on, closes and directory
// changes are flushed at once, as before.
//
// Fault option syntax (`--fault`), KIND:N:TYPE[:CODE]:
//   KIND  open create close read write seek commit time find attr mkdir rmdir delete rename chdir free,
//         any (every counted operation), or flush (the N-th flush of a file's data that a call pays:
//         a rename publishing a closed file, a close with verify on, a commit; not counted in any)
//   N     1 = the first operation of that kind
//   TYPE  device  a critical error with CODE (0 write-protected, 2 not ready, 10 write fault, 11 read
//                 fault, 12 general failure; default 12)
//         dos     the call fails with DOS error number CODE (for example 5 access denied)
//         full    a write comes back short with at most CODE bytes written (default 0): the disk is full
// Examples: "read:3:device:11", "open:1:dos:5", "write:2:full".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace platform {

struct DriveMapping {
  char letter = 'C';                         // 'A' .. 'Z'
  std::vector<std::string> hostDirectories;  // directories or image files: one per diskette for A: and
                                             // B:, exactly one otherwise
  bool startEmpty = false;                   // removable drive starts with no diskette inserted
  bool writeProtected = false;
  std::optional<std::uint64_t> freeBytes;  // report at most this much free space
};

// Make the N-th DOS operation of a kind fail.
struct InjectedFault {
  std::string kind;         // operation kind ("open", "read", "write", "find", "any", ...)
  unsigned nth = 1;         // 1 = the first operation of that kind
  bool deviceError = true;  // true: a critical error with `code`; false: a DOS error number `code`
  std::uint16_t code = deviceErrors::generalFailure;
  bool diskFull = false;  // instead: a write that comes back short, writing at most `code` bytes
};

struct DosConfig {
  std::vector<DriveMapping> drives;
  std::string currentDirectory = "C:\\";  // DOS's current drive and directory at start
  std::string path;                       // the DOS environment's PATH ("" = none)
  std::vector<InjectedFault> faults;
};

// The operation kinds that are counted and can be made to fail.
inline constexpr std::string_view faultKinds[] = {
    "open", "create", "close", "read",   "write",  "seek",  "commit", "time", "find",
    "attr", "mkdir",  "rmdir", "delete", "rename", "chdir", "free",   "any",  "flush",
};

// Parses a --fault option value; false with a message on bad syntax.
bool parseFaultOption(std::string_view text, InjectedFault& fault, std::string& error);

// What the terminal shows on its status line and the platform keys change.
class DiskChanger {
 public:
  virtual ~DiskChanger() = default;
  virtual int diskCount(char drive) const = 0;        // diskettes known for A: or B:
  virtual int insertedDisk(char drive) const = 0;     // 1-based, 0 = empty
  virtual void insertDisk(char drive, int disk) = 0;  // 1-based
  virtual void ejectDisk(char drive) = 0;
  virtual void nextDisk(char drive) = 0;       // wraps around; inserts disk 1 into an empty drive
  virtual void toggleEject(char drive) = 0;    // eject, or re-insert the last disk
  // What is in each diskette drive, as UTF-8 without control characters: "A: DISK2 (2/3)  B: empty",
  // the diskette named by its volume label, else its directory's or image's file name, and numbered by
  // its place in the drive's list (the number <Insert A n> takes).
  virtual std::string statusText() const = 0;
  // The volume label of the disk in a drive (any letter), where it has one: an image's label.
  virtual std::string volumeLabel(char drive) const {
    (void)drive;
    return {};
  }
};

// How often the verify flag made something durable: files flushed to stable storage, directories synced.
struct DurableSyncs {
  unsigned files = 0;
  unsigned directories = 0;
};

class VirtualDos final : public Dos, public DiskChanger {
 public:
  // Throws std::invalid_argument with a readable message when `checkDosConfig` would refuse it.
  explicit VirtualDos(const DosConfig& config);
  ~VirtualDos() override;
  VirtualDos(const VirtualDos&) = delete;
  VirtualDos& operator=(const VirtualDos&) = delete;

  // Dos
  std::uint16_t version() override;
  std::uint8_t currentDrive() override;
  void selectDrive(std::uint8_t driveIndex) override;
  DosResult currentDirectory(std::uint8_t drive, std::string& path) override;
  DosResult setCurrentDirectory(std::string_view path) override;
  DosResult ioctlIsRemote(std::uint8_t drive, bool& remote) override;
  DosResult open(std::string_view path, OpenAccess access, FileHandle& handle) override;
  DosResult create(std::string_view path, std::uint8_t attributes, FileHandle& handle) override;
  DosResult close(FileHandle handle) override;
  DosResult read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override;
  DosResult write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) override;
  DosResult seek(FileHandle handle, std::int32_t offset, SeekOrigin origin, std::uint32_t& position) override;
  DosResult commit(FileHandle handle) override;
  DosResult getFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) override;
  DosResult setFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) override;
  DosResult findFirst(std::string_view pattern, std::uint8_t attributes, FindData& data) override;
  DosResult findNext(FindData& data) override;
  DosResult getAttributes(std::string_view path, std::uint8_t& attributes) override;
  DosResult setAttributes(std::string_view path, std::uint8_t attributes) override;
  DosResult makeDirectory(std::string_view path) override;
  DosResult removeDirectory(std::string_view path) override;
  DosResult deleteFile(std::string_view path) override;
  DosResult rename(std::string_view oldPath, std::string_view newPath) override;
  bool verify() override;
  void setVerify(bool on) override;
  DosResult freeSpace(std::uint8_t drive, FreeSpace& space) override;
  const std::vector<std::string>& environment() override;
  CriticalErrorHandler setCriticalErrorHandler(CriticalErrorHandler handler) override;
  const CriticalErrorHandler& criticalErrorHandler() const override;
  // The program ends normally: deleted files leave the host, and everything owed is flushed.
  void endProgram() override;

  // Pays every flush owed (closed files' data, directory changes); the machine calls it whenever the
  // installer reads a key. Failures are not reported here: no call is waiting for them.
  void settle();

  // DiskChanger (letters other than A: and B:, and unmapped drives, are ignored)
  int diskCount(char drive) const override;
  int insertedDisk(char drive) const override;
  void insertDisk(char drive, int disk) override;
  void ejectDisk(char drive) override;
  void nextDisk(char drive) override;
  void toggleEject(char drive) override;
  std::string statusText() const override;
  std::string volumeLabel(char drive) const override;

  // Fault injection: a fault fires once, on the N-th operation of its kind counted from now on (the
  // counts include the operations already made).
  void injectFault(const InjectedFault& fault);
  void clearFaults();
  // Operations of a kind made so far ("any": all counted operations, "flush": data flushes paid in
  // calls); 0 for an unknown kind.
  unsigned operationCount(std::string_view kind) const;
  void resetOperationCounts();

  // Called at the start of every DOS call, so the terminal can refresh while the installer is busy.
  void setActivityHook(std::function<void()> hook);
  // Called after every counted DOS call with one line: the call, its arguments and its result.
  void setTraceHook(std::function<void(const std::string&)> hook);
  // Told of each change on a host drive as the host sees it: "created" (a created file closed),
  // "renamed", "replaced" (a rename over a file DOS deleted: one host rename), "deleted" (a deleted
  // file leaving the host). The DOS path (for "deleted" its name), the host path, and for a rename the
  // old DOS and host paths.
  using EffectHook = std::function<void(const char* kind, const std::string& dosPath, const std::string& hostPath,
                                        const std::string& fromDos, const std::string& fromHost)>;
  void setEffectHook(EffectHook hook);

  // For tests and tools: the host path a DOS path resolves to (only if it exists and is visible), and
  // the number of host files held open.
  std::optional<std::string> hostPath(std::string_view dosPath);
  int openFileCount() const;
  DurableSyncs durableSyncs() const;

  struct State;  // drives, handles, searches, faults; defined by the implementation

 private:
  std::unique_ptr<State> state_;
};

// False with a message when the configuration cannot be used (a missing host directory, a letter out of
// range, a fixed drive mapped twice or to several directories, a current directory on an unmapped drive).
bool checkDosConfig(const DosConfig& config, std::string& error);

std::unique_ptr<VirtualDos> makeVirtualDos(const DosConfig& config);

}  // namespace platform
