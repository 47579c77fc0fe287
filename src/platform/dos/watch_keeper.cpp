#include "platform/dos/watch_keeper.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

struct KeeperStart {
  int lifeline = -1;
  int events = -1;
};
KeeperStart keeperStart;
alignas(64) char keeperStack[16384];

[[gnu::no_sanitize_address]] int keepLastCopy(void*) {
  syscall(SYS_dup3, keeperStart.lifeline, 0, 0);
  syscall(SYS_dup3, keeperStart.events, 1, 0);
  syscall(SYS_close_range, 2, ~0U, 0);
  char ignored;
  syscall(SYS_read, 0, &ignored, 1);  // returns when the last writing end, ours, closes
  syscall(SYS_exit, 0);
  return 0;
}

}  // namespace

void handOverLastClose(int events) {
  int lifeline[2];
  if (pipe2(lifeline, O_CLOEXEC) != 0) return;
  keeperStart = {lifeline[0], events};
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  const int child = clone(keepLastCopy, keeperStack + sizeof keeperStack, CLONE_VM | SIGCHLD, nullptr);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  close(lifeline[0]);
  // On success the writing end stays open, unused, until this process ends.
  if (child < 0) close(lifeline[1]);
}

}  // namespace platform
