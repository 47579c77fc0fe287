// kfinstal: parses the platform's options, builds the virtual PC on this terminal (or on a key script),
// runs the installer and turns the way it ended into the exit status.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/fatal_end.h"
#include "app/installer.h"
#include "platform/diagnostic_files.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/report.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_machine.h"
#include "platform/trace.h"
#include "screen/state.h"
#include "script/checker.h"
#include "script/engine.h"
#include "script/trace.h"

namespace {

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "kfinstal: %s\n", message.c_str());
  return status;
}

// --check-script: the findings on stdout, status 0 when there are none and 1 otherwise.
int checkScriptFile(const std::string& file) {
  std::vector<char> bytes;
  std::string error;
  if (!platform::readWholeFile(file, bytes, error)) return fail(error, 1);
  const std::vector<script::Finding> findings = script::checkScript(bytes);
  if (findings.empty()) {
    std::printf("%s: no faults found\n", file.c_str());
    return 0;
  }
  std::fputs(script::formatFindings(file, findings).c_str(), stdout);
  return 1;
}

const char* faultName() {
  static constexpr const char* scriptFaults[] = {"cannot-find", "cannot-open", "cannot-read", "corrupted",
                                                 "too-many-entries"};
  switch (screen::fatalEnd.cause) {
    case screen::FatalCause::ScriptFault:
      return scriptFaults[screen::fatalEnd.scriptFault];
    case screen::FatalCause::OutOfMemory:
      return "out-of-memory";
    case screen::FatalCause::Message:
      return "message";
    case screen::FatalCause::None:
      break;
  }
  return nullptr;
}

// The report's last line: how the run ended and its exit status.
void reportEnd(const app::RunEnd& end) {
  if (!platform::reporting()) return;
  platform::ReportLine line("end");
  if (!end.byPlatform) {
    const char* fault = faultName();
    line.text("how", fault ? "fatal" : "quit");
    if (fault) line.text("fault", fault);
    if (fault && screen::fatalEnd.label) line.text("label", screen::fatalEnd.label);
  } else {
    line.text("how", end.status == 3 ? "keys-used-up" : "platform");
    line.text("message", end.message);
  }
  line.number("status", end.status).write();
  platform::closeReport();
}

}  // namespace

int main(int argc, char** argv) {
  // Every open stream takes a 64 KB buffer and gives it back at close; were the heap trimmed each
  // time, every file would cost two more host calls and fresh pages.
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  const platform::ParsedOptions parsed =
      platform::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.action) {
    case platform::ParsedOptions::Action::error:
      std::fprintf(stderr, "kfinstal: %s\n%s", parsed.error.c_str(), platform::usageText().c_str());
      return 2;
    case platform::ParsedOptions::Action::help:
      std::fputs(platform::helpText().c_str(), stdout);
      return 0;
    case platform::ParsedOptions::Action::version:
      std::fputs(platform::versionText().c_str(), stdout);
      return 0;
    case platform::ParsedOptions::Action::run:
      break;
  }
  if (!parsed.options.checkScriptFile.empty()) return checkScriptFile(parsed.options.checkScriptFile);

  // Restores the terminal after SIGTERM, SIGHUP and an uncaught exception too.
  platform::terminalGuard::install();
  app::RunEnd end;
  std::string fatal;  // what a fatal box said, told once the terminal is back
  try {
    platform::TerminalMachine pc(parsed.options);
    platform::installMachine(&pc.machine());
    static platform::TerminalMachine* running = nullptr;
    running = &pc;
    script::setCommandTick([] { running->betweenCommands(); });
    end = app::runInstaller(platform::tracing() ? script::TraceSink(platform::traceLine) : nullptr);
    script::setCommandTick(nullptr);
    pc.finish();
    // The questions the line asks DOS are no part of the run's trace.
    pc.dos().setTraceHook(nullptr);
    fatal = app::fatalEndLine(pc.dos());
    platform::installMachine(nullptr);
  } catch (const platform::PlatformExit& exit) {
    // The machine could not be built: a key script, the trace file, the terminal.
    end = app::RunEnd{exit.status, true, exit.message};
  }
  reportEnd(end);
  // The terminal is restored by now, so these lines stand below the installer's last screen.
  if (end.byPlatform) fail(end.message, end.status);
  if (!fatal.empty()) std::fprintf(stderr, "kfinstal: %s\n", fatal.c_str());
  return end.status;
}
