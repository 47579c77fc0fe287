// What the installer may ask of the removable drives beyond DOS: to find a wanted diskette itself, so
// that no one has to put it in (--auto-disks). The machine knows nothing of what makes a diskette the
// right one; the installer hands it the test.
#pragma once

#include <functional>

namespace platform {

class DisketteFinder {
 public:
  virtual ~DisketteFinder() = default;
  // Leaves in `drive` a diskette for which `passes` holds, called with each candidate in the drive
  // through the installed DOS (device errors fail the call quietly meanwhile): the diskette in the
  // drive first, then the drive's others in their order. True when one passed; false, with the drive as
  // it was, when none did. `wanted` names the disk the installer asks for, for the record.
  virtual bool findDiskette(char drive, int wanted, const std::function<bool()>& passes) = 0;
};

}  // namespace platform
