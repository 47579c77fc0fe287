// Hands the last close of the directory watcher's notification descriptor to a child task, so the
// kernel's teardown of the watches falls after this process has ended instead of inside its run.
//
// Closing the last descriptor of a notification instance that holds watches waits until the kernel
// has retired them: often several milliseconds, added to the end of every run. A child task keeps a
// copy of the descriptor and lets it go only once this process has ended (however it ends: the pipe
// closes with it), so that wait falls outside our run. Without the child the program works the same.
//
// The child shares our memory, so starting it copies nothing, but has its own descriptor table. It
// runs on a stack of its own, makes bare system calls only (no handlers, no exit handlers, no
// buffered output of ours may run there) and starts with every signal blocked.
//
// What it saves, measured on 2026-12-25 (15 cores, a machine busy with other builds) by paired whole
// runs alternating this build with one whose handOverLastClose returns at once, on the same data:
//   whole_run --rows install,build,convert --runs 21 --kfinstal WITH --against WITHOUT
// gave median paired ratios (with / without; below 1 the keeper is faster) of install 0.88, build 0.89,
// convert 0.93 in one series and install 0.97, build 0.89, convert 0.96 in a second: runs of 80 ms to
// 2 s are 3 to 12 % shorter with it. A 7-round series while the machine was busiest gave 0.76, 1.06
// and 1.17, so under heavy load the gain is within the noise.
#pragma once

namespace platform {

// Keeps a copy of `events` open in a child task until this process ends. Does nothing when the child
// cannot be started; the program works the same either way.
void handOverLastClose(int events);

}  // namespace platform
