/*
 * Gives the terminal back once, by whichever way out comes first. install() sets the handlers and
 * hooks, and arm() supplies what they need. The normal path runs the caller's function, while the
 * signal path only writes prepared bytes; both then put the saved modes back. `isArmed` is shared
 * by the two and cleared before either starts, so a later path does nothing.
 */
#include "platform/terminal/terminal_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/report.h"

namespace platform::terminalGuard {

namespace {

// Everything the signal handlers touch is fixed-size and prepared before they can run.
char emergency[256];
std::size_t emergencyLength = 0;
struct termios savedModes;
int modesFd = -1;
volatile sig_atomic_t isArmed = 0;
volatile sig_atomic_t resized = 0;
int wakePipe[2] = {-1, -1};
std::function<void()> normalRestore;
std::terminate_handler previousTerminate = nullptr;
bool installed = false;

void restoreFromSignal() {
  if (!isArmed) return;
  isArmed = 0;
  if (emergencyLength) {
    ssize_t ignored = ::write(modesFd, emergency, emergencyLength);
    (void)ignored;
  }
  ::tcsetattr(modesFd, TCSAFLUSH, &savedModes);
}

void onFatalSignal(int signal) {
  restoreFromSignal();
  reportSignalEnd(signal);
  // SA_RESETHAND put the default action back; raising again ends the process the way the signal meant.
  ::raise(signal);
}

void onWake(int signal) {
  // The handler can run between a failed call and the check of its errno, so the value is put back
  // at the end.
  const int saved = errno;
  if (signal == SIGWINCH || signal == SIGCONT) resized = 1;
  if (wakePipe[1] >= 0) {
    // The pipe does not block: when it is full the write fails, but the reader already has bytes
    // to wake it.
    char byte = 1;
    ssize_t ignored = ::write(wakePipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

void onTerminate() {
  restore();
  if (previousTerminate) previousTerminate();
  std::abort();
}

void setHandler(int signal, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void install() {
  if (installed) return;
  installed = true;
  if (::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  // SA_NODEFER leaves the signal unblocked inside its handler, so the raise there takes effect at
  // once.
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    setHandler(signal, onFatalSignal, SA_RESETHAND | SA_NODEFER);
  setHandler(SIGWINCH, onWake, SA_RESTART);
  setHandler(SIGCONT, onWake, SA_RESTART);
  previousTerminate = std::set_terminate(onTerminate);
  std::atexit(restore);
}

void arm(std::function<void()> restoreFunction, std::string emergencyBytes, int terminalFd,
         const termios& modes) {
  normalRestore = std::move(restoreFunction);
  emergencyLength = std::min(emergencyBytes.size(), sizeof emergency);
  std::memcpy(emergency, emergencyBytes.data(), emergencyLength);
  modesFd = terminalFd;
  savedModes = modes;
  // Set last, once the bytes, the descriptor and the modes are in place for the handler.
  isArmed = 1;
}

void restore() {
  if (!isArmed) return;
  isArmed = 0;
  if (normalRestore) {
    auto restoreFunction = std::move(normalRestore);
    normalRestore = nullptr;
    restoreFunction();
  }
  ::tcsetattr(modesFd, TCSAFLUSH, &savedModes);
}

bool armed() {
  return isArmed != 0;
}

int wakeFd() {
  return wakePipe[0];
}

bool drain() {
  char bytes[64];
  // Several signals may have left several bytes; the read fails once the pipe is empty, which ends
  // the loop.
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
  const bool was = resized != 0;
  resized = 0;
  return was;
}

}  // namespace platform::terminalGuard
