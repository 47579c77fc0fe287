/*
 * Tries a drive's diskettes in turn until one passes the caller's test, and leaves that one in.
 * The diskette already there is tested first, without a change; if none passes, the drive gets it
 * back, or is emptied if it held none.
 */
#include "platform/dos/auto_disks.h"

#include <string>

#include "platform/trace.h"

namespace platform {

namespace {

// Device errors fail the call instead of reaching the installer's handler, for as long as it lives.
class QuietProbe {
 public:
  explicit QuietProbe(Dos& dos) : dos_(dos), saved_(dos.setCriticalErrorHandler(nullptr)) {}
  // Runs on every way out of the scope, a throwing test included, so the installer's handler comes
  // back.
  ~QuietProbe() { dos_.setCriticalErrorHandler(saved_); }
  QuietProbe(const QuietProbe&) = delete;
  QuietProbe& operator=(const QuietProbe&) = delete;

 private:
  Dos& dos_;
  CriticalErrorHandler saved_;
};

void note(char drive, int wanted, const std::string& what) {
  if (tracing())
    traceLine("auto-disks: disk " + std::to_string(wanted) + " wanted in " + drive + ": " + what);
}

}  // namespace

bool AutoDisks::findDiskette(char drive, int wanted, const std::function<bool()>& passes) {
  const int count = dos_.diskCount(drive);
  if (count == 0) return false;
  const int before = dos_.insertedDisk(drive);
  QuietProbe quiet(dos_);
  if (before != 0 && passes()) return true;
  for (int disk = 1; disk <= count; ++disk) {
    if (disk == before) continue;
    note(drive, wanted, "trying diskette " + std::to_string(disk));
    dos_.insertDisk(drive, disk);
    if (passes()) {
      note(drive, wanted, "diskette " + std::to_string(disk) + " passes");
      // Called only after a change of diskette, and while device errors are still kept quiet.
      if (inserted_) inserted_(drive, wanted, disk);
      return true;
    }
  }
  note(drive, wanted, "no diskette passes");
  if (before != 0)
    dos_.insertDisk(drive, before);
  else
    dos_.ejectDisk(drive);
  return false;
}

}  // namespace platform
