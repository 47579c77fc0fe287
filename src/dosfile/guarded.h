// The restart point of the guarded wrappers, shared by the files of this folder only.
//
// A device error inside the DOS call makes the installer's handler throw `CriticalErrorUnwind`; the
// catch below is the restart point. Whatever else passes through (a quit request, the platform ending
// the run) leaves with the guard removed, so DOS's own handling is back in force.
#pragma once

#include "dosfile/guard.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace dosfile::detail {

class GuardScope {
 public:
  GuardScope() { installGuard(); }
  ~GuardScope() { removeGuard(); }
  GuardScope(const GuardScope&) = delete;
  GuardScope& operator=(const GuardScope&) = delete;
};

// Runs `operation` under the guard. After a device error the recovery either repeats the operation
// (the user fixed the disk) or gives up; false means the user gave up or the error was reported.
template <typename Operation>
bool runGuarded(Operation&& operation) {
  GuardScope guard;
  for (;;) {
    try {
      operation();
      return true;
    } catch (const CriticalErrorUnwind&) {
      if (!recoverFromCriticalError()) return false;
    }
  }
}

// Runs `operation` under the guard with no retry box: a device error gives its status at once.
template <typename Operation>
FileStatus runGuardedOnce(Operation&& operation) {
  GuardScope guard;
  try {
    operation();
    return 0;
  } catch (const CriticalErrorUnwind&) {
    platform::dos().version();  // puts DOS back in order before anything else
    removeGuard();
    return criticalErrorStatus();
  }
}

// While it lives, a device error makes the DOS call fail instead of unwinding. For clean-up on paths
// where nobody could answer a retry box, or where an exception is already on its way out.
class QuietDeviceErrors {
 public:
  QuietDeviceErrors()
      : saved_(platform::dos().setCriticalErrorHandler([](const platform::CriticalError&) {})) {}
  ~QuietDeviceErrors() { platform::dos().setCriticalErrorHandler(saved_); }
  QuietDeviceErrors(const QuietDeviceErrors&) = delete;
  QuietDeviceErrors& operator=(const QuietDeviceErrors&) = delete;

 private:
  platform::CriticalErrorHandler saved_;
};

// Shows the message of table entry `index` and returns StatusAbort.
FileStatus reportError(int index);

// The status of a failed DOS call by its error number: not found, access refused, or the disk-error
// message and StatusAbort.
FileStatus statusOfDosError(std::uint16_t error);

// The parts of `resetFileServices`.
void resetGuard();
void resetDrives();

}  // namespace dosfile::detail
