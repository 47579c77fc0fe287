#include "platform/terminal/terminal_guard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace platform {
namespace {

// Arms the guard with a restore that says so on stderr (the death tests read it), then leaves the way
// a test asks for.
void armAndLeave(void (*leave)()) {
  terminalGuard::install();
  termios modes{};
  terminalGuard::arm([] { std::fputs("terminal restored\n", stderr); }, "", -1, modes);
  leave();
}

[[noreturn]] void throwIt() {
  throw std::runtime_error("nobody catches this");
}
// An exception that leaves a noexcept function reaches std::terminate at once, as one that leaves main
// would (the test framework would catch it otherwise).
void leaveByException() noexcept {
  throwIt();
}

TEST(TerminalGuardDeathTest, RestoresOnAnUncaughtException) {
  EXPECT_DEATH(armAndLeave(leaveByException), "terminal restored");
}

TEST(TerminalGuardDeathTest, RestoresWhenSomethingCallsExit) {
  EXPECT_EXIT(armAndLeave([] { std::exit(7); }), ::testing::ExitedWithCode(7), "terminal restored");
}

TEST(TerminalGuardDeathTest, RestoresOnSigtermAndDiesOfIt) {
  // From a signal handler only the prepared bytes can be written; they go to the terminal's descriptor,
  // here standard error.
  EXPECT_EXIT(
      {
        terminalGuard::install();
        termios modes{};
        terminalGuard::arm([] {}, "emergency restore\n", 2, modes);
        ::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "emergency restore");
}

TEST(TerminalGuard, RestoresOnceAndDisarms) {
  terminalGuard::install();
  termios modes{};
  int calls = 0;
  terminalGuard::arm([&calls] { ++calls; }, "", -1, modes);
  EXPECT_TRUE(terminalGuard::armed());
  terminalGuard::restore();
  terminalGuard::restore();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(terminalGuard::armed());
}

}  // namespace
}  // namespace platform
