/*
 * Decides what happens when DOS reports a device error in the middle of a file operation. The
 * handler records the error code and throws, the wrapper that started the operation catches that,
 * and recovery either offers a retry or shows a message and gives up. The code stays in one global
 * after the unwinding, so the status can still be worked out once the guard is gone.
 */
#include "dosfile/guard.h"

#include "dosfile/guarded.h"
#include "platform/keyboard.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace dosfile {

std::uint16_t criticalErrorCode = 0;

namespace {

struct GuardState {
  platform::CriticalErrorHandler savedHandler;
  bool installed = false;
};
GuardState guardState;

// DOS calls this inside the failing operation; it never returns, it unwinds to the restart point.
void installerHandler(const platform::CriticalError& error) {
  criticalErrorCode = error.code;
  throw CriticalErrorUnwind{};
}

}  // namespace

void installGuard() {
  // Guarded operations never nest; a second install would save our own handler as DOS's.
  if (guardState.installed) return;
  auto& dos = platform::dos();
  guardState.savedHandler = dos.criticalErrorHandler();
  dos.setCriticalErrorHandler(installerHandler);
  guardState.installed = true;
}

// Does nothing when no guard is in place, so recovery can remove it early and the GuardScope
// destructor can call this again.
void removeGuard() {
  if (!guardState.installed) return;
  guardState.installed = false;
  platform::dos().setCriticalErrorHandler(std::move(guardState.savedHandler));
  guardState.savedHandler = nullptr;
}

bool recoverFromCriticalError() {
  // The abandoned call never returned to DOS; get-version first puts DOS back in order.
  platform::dos().version();
  const int code = criticalErrorCode & 0xFF;
  if (code == platform::deviceErrors::writeProtected || code == platform::deviceErrors::notReady) {
    const int index =
        code == platform::deviceErrors::writeProtected ? messages::writeProtected : messages::notReady;
    // Enter leaves the guard installed, because runGuarded repeats the operation at once under the
    // same handler.
    if (screen::askRetry(screen::messageLabel(index)) == platform::keys::enter) return true;
    removeGuard();
    return false;
  }
  // A status is the negated table entry: a write fault gives -13, and negating that shows entry
  // 13.
  screen::showMessage(screen::messageLabel(-criticalErrorStatus()));
  removeGuard();
  return false;
}

FileStatus criticalErrorStatus() {
  switch (criticalErrorCode & 0xFF) {
    case platform::deviceErrors::writeProtected:
      return statusOf(messages::writeProtected);
    case platform::deviceErrors::unknownUnit:
      return statusOf(messages::invalidDrive);
    case platform::deviceErrors::notReady:
      return statusOf(messages::notReady);
    case platform::deviceErrors::writeFault:
      return statusOf(messages::writeError);
    default:
      return statusOf(messages::diskError);
  }
}

void reportCopyNotPlaced(const char* finalPath, FileStatus renamed) {
  // An abort with a write fault means recovery has already shown this same message.
  if (renamed == StatusAbort && criticalErrorStatus() == statusOf(messages::writeError)) return;
  screen::setMessageArgument(finalPath);
  screen::showMessage(screen::messageLabel(messages::writeError));
}

namespace detail {

FileStatus reportError(int index) {
  screen::showMessage(screen::messageLabel(index));
  return StatusAbort;
}

FileStatus statusOfDosError(std::uint16_t error) {
  switch (error) {
    case platform::dosErrors::fileNotFound:
    case platform::dosErrors::pathNotFound:
      return StatusNotFound;
    case platform::dosErrors::accessDenied:
      return StatusAccessRefused;
    default:
      // This path has already told the user, unlike the two statuses above, which leave that to
      // the caller.
      return reportError(messages::diskError);
  }
}

void resetGuard() {
  guardState = GuardState{};
  criticalErrorCode = 0;
}

}  // namespace detail

}  // namespace dosfile
