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
#pragma once

namespace platform {

// Keeps a copy of `events` open in a child task until this process ends. Does nothing when the child
// cannot be started; the program works the same either way.
void handOverLastClose(int events);

}  // namespace platform
