// The virtual PC's DOS: the interrupt 21h file and drive services the installer uses, over drives that
// map to host directories, and the critical-error (interrupt 24h) hook.
//
// Calls return a `DosResult` carrying DOS's error number, as the real services return carry and AX.
// The only non-local exit is the critical-error handler the installer installs: on a device error the
// call invokes it, and the handler throws; with no handler installed the call fails with
// `dosErrors::failOnInt24`.
//
// Paths are DOS paths ("A:\FONTS\X.OLN", "X.OLN", "..\Y"), resolved against the current drive and that
// drive's current directory. Drives are numbered 0 = A: where the call says "drive index", and
// 0 = default, 1 = A: where DOS itself uses that convention (functions 36h, 47h, 4409h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace dosErrors {
inline constexpr std::uint16_t none = 0;
inline constexpr std::uint16_t invalidFunction = 1;
inline constexpr std::uint16_t fileNotFound = 2;
inline constexpr std::uint16_t pathNotFound = 3;
inline constexpr std::uint16_t tooManyOpenFiles = 4;
inline constexpr std::uint16_t accessDenied = 5;
inline constexpr std::uint16_t invalidHandle = 6;
inline constexpr std::uint16_t insufficientMemory = 8;
inline constexpr std::uint16_t invalidAccessCode = 12;
inline constexpr std::uint16_t invalidDrive = 15;
inline constexpr std::uint16_t removeCurrentDirectory = 16;
inline constexpr std::uint16_t notSameDevice = 17;
inline constexpr std::uint16_t noMoreFiles = 18;
inline constexpr std::uint16_t writeProtect = 19;
inline constexpr std::uint16_t generalFailure = 31;
inline constexpr std::uint16_t fileExists = 80;
inline constexpr std::uint16_t cannotMake = 82;
inline constexpr std::uint16_t failOnInt24 = 83;
}  // namespace dosErrors

struct DosResult {
  std::uint16_t error = dosErrors::none;
  bool ok() const { return error == dosErrors::none; }
  static DosResult success() { return {}; }
  static DosResult failure(std::uint16_t code) { return {code}; }
};

namespace fileAttributes {
inline constexpr std::uint8_t readOnly = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volumeLabel = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
}  // namespace fileAttributes

// The device error codes DOS hands the interrupt 24h handler (0 to 12; these are the ones met here).
namespace deviceErrors {
inline constexpr std::uint8_t writeProtected = 0;
inline constexpr std::uint8_t unknownUnit = 1;
inline constexpr std::uint8_t notReady = 2;
inline constexpr std::uint8_t writeFault = 10;
inline constexpr std::uint8_t readFault = 11;
inline constexpr std::uint8_t generalFailure = 12;
inline constexpr std::uint8_t highest = 12;
}  // namespace deviceErrors

// What DOS hands the interrupt 24h handler.
struct CriticalError {
  std::uint8_t code = deviceErrors::writeProtected;  // one of `deviceErrors`
  std::uint8_t drive = 0;     // drive index, 0 = A:
  bool writing = false;
};

// The installed handler throws to abandon the operation. If it returns, the call fails with
// `dosErrors::failOnInt24`.
using CriticalErrorHandler = std::function<void(const CriticalError&)>;

// The disk transfer area of a directory search (functions 4Eh / 4Fh).
struct FindData {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;  // DOS time word: hours << 11 | minutes << 5 | seconds / 2
  std::uint16_t date = 0;  // DOS date word: (year - 1980) << 9 | month << 5 | day
  std::uint32_t size = 0;
  char name[13] = {};  // NUL-terminated 8.3 name, upper case
  // The search's own state (the reserved part of the DTA); owned by the DOS implementation.
  std::shared_ptr<void> search;
};

// Function 36h.
struct FreeSpace {
  std::uint16_t sectorsPerCluster = 0;
  std::uint16_t availableClusters = 0;
  std::uint16_t bytesPerSector = 0;
  std::uint16_t totalClusters = 0;
};

enum class OpenAccess : std::uint8_t { read = 0, write = 1, readWrite = 2 };
enum class SeekOrigin : std::uint8_t { start = 0, current = 1, end = 2 };

using FileHandle = std::uint16_t;

class Dos {
 public:
  virtual ~Dos() = default;

  // Function 30h. Also what the installer calls first after abandoning an operation.
  virtual std::uint16_t version() = 0;

  // Functions 19h, 0Eh, 47h, 3Bh. `currentDirectory` gives the path without drive and leading
  // backslash ("" for the root); drive 0 = default, 1 = A:.
  virtual std::uint8_t currentDrive() = 0;
  virtual void selectDrive(std::uint8_t driveIndex) = 0;
  virtual DosResult currentDirectory(std::uint8_t drive, std::string& path) = 0;
  virtual DosResult setCurrentDirectory(std::string_view path) = 0;

  // IOCTL 4409h: is the drive remote; `invalidDrive` for a drive that does not exist. Drive 1 = A:.
  virtual DosResult ioctlIsRemote(std::uint8_t drive, bool& remote) = 0;

  // Handle services: 3Dh open, 3Ch create (truncates), 3Eh close, 3Fh read, 40h write (a short count
  // when the disk is full), 42h seek, 68h commit, 57h file date and time.
  virtual DosResult open(std::string_view path, OpenAccess access, FileHandle& handle) = 0;
  virtual DosResult create(std::string_view path, std::uint8_t attributes, FileHandle& handle) = 0;
  virtual DosResult close(FileHandle handle) = 0;
  virtual DosResult read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) = 0;
  virtual DosResult write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) = 0;
  virtual DosResult seek(FileHandle handle, std::int32_t offset, SeekOrigin origin, std::uint32_t& position) = 0;
  virtual DosResult commit(FileHandle handle) = 0;
  virtual DosResult getFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) = 0;
  virtual DosResult setFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) = 0;

  // Directory search with DOS wildcards and attribute filtering; names come in sorted order (on a
  // diskette image in the order of its directory entries, as DOS gives them).
  // `noMoreFiles` (or `fileNotFound` from findFirst) ends the search.
  virtual DosResult findFirst(std::string_view pattern, std::uint8_t attributes, FindData& data) = 0;
  virtual DosResult findNext(FindData& data) = 0;

  // Functions 43h, 39h, 3Ah, 41h, 56h (the new name must not exist).
  virtual DosResult getAttributes(std::string_view path, std::uint8_t& attributes) = 0;
  virtual DosResult setAttributes(std::string_view path, std::uint8_t attributes) = 0;
  virtual DosResult makeDirectory(std::string_view path) = 0;
  virtual DosResult removeDirectory(std::string_view path) = 0;
  virtual DosResult deleteFile(std::string_view path) = 0;
  virtual DosResult rename(std::string_view oldPath, std::string_view newPath) = 0;

  // Functions 54h / 2Eh. While verify is on, closed files are flushed to stable storage and renames and
  // deletes are made durable.
  virtual bool verify() = 0;
  virtual void setVerify(bool on) = 0;

  // Function 36h; drive 0 = default, 1 = A:. `invalidDrive` for a drive that does not exist.
  virtual DosResult freeSpace(std::uint8_t drive, FreeSpace& space) = 0;

  // The DOS environment, one "NAME=value" string each, in order.
  virtual const std::vector<std::string>& environment() = 0;

  // The interrupt 24h vector. Returns the handler that was installed before.
  virtual CriticalErrorHandler setCriticalErrorHandler(CriticalErrorHandler handler) = 0;
  virtual const CriticalErrorHandler& criticalErrorHandler() const = 0;

  // Function 4Ch, as the installer's quit ends the program: DOS finishes what it still holds for it.
  virtual void endProgram() {}
};

}  // namespace platform
