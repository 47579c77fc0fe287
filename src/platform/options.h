// The command line of kfinstal: the virtual PC's set-up (drives, diskettes, DOS's current directory and
// PATH), how the run is driven and shown (key script, screen log, display kind, bell, Esc delay) and the
// testing and diagnostic aids. The installer itself takes no arguments; everything here is the platform's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/virtual_dos.h"

namespace platform {

enum class BellMode { audible, visual, off };
enum class ColourChoice { automatic, mono, colour };

struct Options {
  DosConfig dos;              // drives (C: = the working directory when none is given), cwd, PATH, faults
  std::string keysFile;       // --keys: take the keys from this script, draw nothing
  std::string screenLogFile;  // --screen-log
  std::string recordKeysFile;  // --record-keys: write the run's keys as a key script
  ColourChoice colour = ColourChoice::automatic;
  BellMode bell = BellMode::audible;
  int escDelayMs = 25;          // how long a lone Esc waits for the rest of an escape sequence
  std::string traceFile;        // --trace
  std::string checkScriptFile;  // --check-script
  std::string reportFile;       // --report: an account of the run, one JSON object a line
  bool autoDisks = false;       // --auto-disks: the machine finds the diskette the installer asks for
};

struct ParsedOptions {
  enum class Action { run, help, version, error };
  Action action = Action::run;
  Options options;
  std::string error;  // for Action::error: what was wrong, one line
};

// Parses argv[1..]; never exits or prints.
ParsedOptions parseOptions(const std::vector<std::string>& arguments);

// The --help text, and the short usage that follows a bad option (both end in a newline).
std::string helpText();
std::string usageText();
std::string versionText();

}  // namespace platform
