// The DOS implementation: drives mapped to host directories, removable drives A: and B: holding a list
// of diskettes, device errors, free space from statvfs, and fault injection for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace platform {

struct DriveMapping {
  char letter = 'C';                       // 'A' .. 'Z'
  std::vector<std::string> hostDirectories;  // one per diskette for A: and B:, exactly one otherwise
  bool startEmpty = false;                 // removable drive starts with no diskette inserted
  bool writeProtected = false;
  std::optional<std::uint64_t> freeBytes;  // report at most this much free space
};

// Make the N-th DOS operation of a kind fail.
struct FaultSpec {
  std::string kind;       // operation kind ("open", "read", "write", "find", "any", ...)
  unsigned nth = 1;       // 1 = the first operation of that kind
  bool deviceError = true;  // true: a critical error with `code`; false: a DOS error number `code`
  std::uint16_t code = 12;
};

struct DosConfig {
  std::vector<DriveMapping> drives;
  std::string currentDirectory = "C:\\";  // DOS's current drive and directory at start
  std::string path;                        // the DOS environment's PATH ("" = none)
  std::vector<FaultSpec> faults;
};

class VirtualDos;

// Parses a --fault option value; false with a message on bad syntax.
bool parseFaultOption(std::string_view text, FaultSpec& fault, std::string& error);

std::unique_ptr<VirtualDos> makeVirtualDos(const DosConfig& config);

// What the terminal shows on its status line and the platform keys change.
class DiskChanger {
 public:
  virtual ~DiskChanger() = default;
  virtual int diskCount(char drive) const = 0;        // diskettes known for A: or B:
  virtual int insertedDisk(char drive) const = 0;     // 1-based, 0 = empty
  virtual void insertDisk(char drive, int disk) = 0;  // 1-based
  virtual void ejectDisk(char drive) = 0;
  virtual void nextDisk(char drive) = 0;              // wraps around; inserts disk 1 into an empty drive
  virtual void toggleEject(char drive) = 0;           // eject, or re-insert the last disk
  virtual std::string statusText() const = 0;         // "A: disk 2 of 3  B: empty" style summary
};

}  // namespace platform
