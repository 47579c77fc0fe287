// CPU the program uses while it waits at a prompt: kfinstal on a pseudo-terminal, at its start screen,
// left alone for 5 seconds (the terminal side drained meanwhile). Prints the CPU seconds and the share
// of one core; exits 1 above 1 %.
//
//   terminal_idle_cpu [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "pty_session.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  bench::PtySession session;
  session.readUntil("Press F1 at any time");
  session.readUntilQuiet();
  const auto before = session.cpuTime();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds))
    session.readUntilQuiet(std::chrono::milliseconds(500));
  const auto used = session.cpuTime() - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("idle at a prompt for %.1f s: %.3f s of CPU (%.2f %% of one core)\n", wall, used.count(),
              100.0 * used.count() / wall);
  session.type("\x1B");
  session.readUntil("Do you want to leave");
  session.type("y");
  const int status = session.wait();
  if (status != 255) std::printf("unexpected exit status %d\n", status);
  return used.count() / wall > 0.01 || status != 255 ? 1 : 0;
}
