// The machine `main` runs the installer on, built from the options: the display buffer, the virtual DOS,
// and either the terminal (presenter and keyboard) or, with --keys, the key script and no terminal at
// all; the screen log, the key recording, the run report and the diskette finder (--auto-disks) when
// asked for.
#pragma once

#include <memory>

#include "platform/dos/auto_disks.h"
#include "platform/terminal/run_report.h"
#include "platform/dos/virtual_dos.h"
#include "platform/keystroke_buffer.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/unattended/key_recorder.h"
#include "platform/unattended/screen_log.h"
#include "platform/video.h"

namespace platform {

class TerminalPresenter;

class TerminalMachine {
 public:
  // Throws PlatformExit: status 2 for a key script or screen log that cannot be used, 4 when there is
  // no usable terminal.
  explicit TerminalMachine(const Options& options);
  ~TerminalMachine();
  TerminalMachine(const TerminalMachine&) = delete;
  TerminalMachine& operator=(const TerminalMachine&) = delete;

  Machine& machine() { return *machine_; }
  Video& video() { return video_; }
  VirtualDos& dos() { return *dos_; }

  // The end of the run: the last screen-log entry, then the terminal given back. Idempotent.
  void finish();
  // Called between the installer's commands: a script that runs round without waiting for a key
  // still follows the terminal, so Ctrl-C (three times) can break it off. Throws PlatformExit.
  void betweenCommands();

 private:
  void busy();

  Options options_;  // kept for the report's lines
  Video video_;
  std::unique_ptr<VirtualDos> dos_;
  std::unique_ptr<TerminalPresenter> presenter_;
  std::unique_ptr<BufferedKeyboard> keyboard_;
  std::unique_ptr<AutoDisks> autoDisks_;
  std::unique_ptr<DiskChanger> reportedChanger_;  // the keys' changes, reported (--report)
  ScreenLog screenLog_;
  std::unique_ptr<KeyRecorder> recorder_;
  std::unique_ptr<Machine> machine_;
  bool finished_ = false;
};

}  // namespace platform
