/*
 * Puts together the parts of one run and takes them down again. The constructor builds the DOS
 * side first, then the trace, report and screen log, and after that one of two keyboards: a script
 * without a presenter, or the terminal with one. Observers on the keyboard tie disk writes and
 * screen logging to the moments when keys are asked for. A file that cannot be opened or a refused
 * option ends the run with exit code 2. `presenter_` is null in script runs, and later calls use
 * that to tell the two kinds apart.
 */
#include "platform/terminal/terminal_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/report.h"
#include "platform/trace.h"
#include "platform/unattended/key_script.h"

namespace platform {

namespace {

bool noColorSet() {
  // A variable that is set but empty counts as not set.
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

// The whole file, by plain reads: a C++ file stream would build the C++ locale, which nothing else in
// a run needs. A file that opens but cannot be read (a directory) is refused like one that is missing.
std::string readKeyScriptFile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  if (fd >= 0) {
    char block[16384];
    ssize_t got = 0;
    // An interrupted read is tried again; 0 bytes is the end of the file, and an empty file gives
    // an empty text.
    while ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR))
      if (got > 0) text.append(block, static_cast<std::size_t>(got));
    // Kept before the close, which may change errno; it is put back below so that the message
    // names the read error.
    const int readError = got < 0 ? errno : 0;
    ::close(fd);
    if (!readError) return text;
    errno = readError;
  }
  throw PlatformExit{2, "cannot read the key script " + file + ": " + std::strerror(errno)};
}

KeyScript loadKeyScript(const std::string& file, const DiskChanger& changer) {
  const std::string text = readKeyScriptFile(file);
  KeyScript script;
  std::string error;
  // The script is checked against the drives only after it has parsed; either step leaves its
  // reason in `error`.
  if (!parseKeyScript(text, script, error) || !checkKeyScript(script, changer, error))
    throw PlatformExit{2, file + ": " + error};
  return script;
}

}  // namespace

TerminalMachine::TerminalMachine(const Options& options) : options_(options) {
  try {
    dos_ = makeVirtualDos(options.dos);
  } catch (const std::invalid_argument& refused) {
    throw PlatformExit{2, refused.what()};
  }
  if (!options.traceFile.empty()) {
    if (!openTrace(options.traceFile))
      throw PlatformExit{2, "cannot write the trace " + options.traceFile + ": " + std::strerror(errno)};
    dos_->setTraceHook([](const std::string& line) { traceLine(line); });
  }
  if (!options.reportFile.empty()) {
    if (!openReport(options.reportFile))
      throw PlatformExit{2, "cannot write the report " + options.reportFile + ": " + std::strerror(errno)};
    // The start line is written before the effect hook goes in, so no host line from the hook can
    // precede it.
    reportStart(options, *dos_);
    dos_->setEffectHook(reportHostEffect);
    reportedChanger_ =
        std::make_unique<ReportedChanger>(*dos_, options_, options.keysFile.empty() ? "key" : "key-script");
  }
  // With a report, diskette changes pass through the wrapper, which writes a line after each;
  // otherwise they go straight to the DOS side.
  DiskChanger& changer = reportedChanger_ ? *reportedChanger_ : static_cast<DiskChanger&>(*dos_);
  if (!options.screenLogFile.empty() && !screenLog_.open(options.screenLogFile))
    throw PlatformExit{2,
                       "cannot open the screen log " + options.screenLogFile + ": " + std::strerror(errno)};

  if (!options.keysFile.empty()) {
    // Unattended: nothing is drawn, and no terminal is needed.
    const bool mono =
        options.colour == ColourChoice::mono || (options.colour == ColourChoice::automatic && noColorSet());
    // NO_COLOR counts only when the colour choice is automatic; an explicit choice overrides it.
    video_.setKind(mono ? DisplayKind::Monochrome : DisplayKind::Colour);
    keyboard_ =
        std::make_unique<ScriptKeyboard>(loadKeyScript(options.keysFile, *dos_), changer, options.keysFile);
  } else {
    PresenterSettings settings;
    settings.colour = options.colour;
    settings.bell = options.bell;
    settings.noColor = noColorSet();
    presenter_ = std::make_unique<TerminalPresenter>(video_, dos_.get(), settings);
    video_.setKind(presenter_->displayKind());
    video_.setListener(presenter_.get());
    auto keyboard =
        std::make_unique<TerminalKeyboard>(*presenter_, changer, settings.inputFd, options.escDelayMs);
    keyboard_ = std::move(keyboard);
    // Set only in this branch, so the hook never calls busy() without a presenter.
    dos_->setActivityHook([this] { busy(); });
  }
  // Whatever the installer did before it reads a key is durable by then.
  keyboard_->addObserver([this](KeyboardEvent event) {
    // A peek only looks at the buffer and does not settle; every other keyboard event does.
    if (event != KeyboardEvent::peek) dos_->settle();
  });
  if (screenLog_.isOpen()) {
    keyboard_->addObserver([this](KeyboardEvent event) {
      if (event == KeyboardEvent::wait) screenLog_.append(video_, keyboard_->keysRead());
    });
  }
  if (!options.recordKeysFile.empty()) {
    recorder_ = std::make_unique<KeyRecorder>(video_);
    if (!recorder_->open(options.recordKeysFile))
      throw PlatformExit{2, "cannot write the key recording " + options.recordKeysFile + ": " +
                                std::strerror(errno)};
    keyboard_->setRecorder(recorder_.get());
  }
  keyboard_->watchForBreaks(video_);
  machine_ = std::make_unique<Machine>(Machine{video_, *keyboard_, *dos_});
  if (options.autoDisks) {
    // The finder works on `dos_` directly, past the reporting wrapper, so this callback writes the
    // diskette line and adds the number wanted.
    autoDisks_ = std::make_unique<AutoDisks>(*dos_, [this](char drive, int wanted, int) {
      if (reporting()) reportDiskette(options_, *dos_, drive, "auto-disks", wanted);
    });
    machine_->disketteFinder = autoDisks_.get();
  }
}

TerminalMachine::~TerminalMachine() {
  // Also covers a run that ends without finish(), such as one left by an exception.
  if (presenter_) presenter_->restore();
  closeTrace();
}

// Called at every DOS call: while the installer works, the terminal still follows the screen about every
// 50 ms, and the platform keys (and Ctrl-L) still act.
void TerminalMachine::busy() {
  // The cast holds because the presenter and the terminal keyboard are created in the same branch.
  if (presenter_->presentIfDue()) static_cast<TerminalKeyboard&>(*keyboard_).absorbInput();
}

void TerminalMachine::betweenCommands() {
  // Script runs come here too, and they have no presenter for busy() to use.
  if (presenter_) busy();
}

void TerminalMachine::finish() {
  // A second call does nothing, so the last screen is not logged twice.
  if (finished_) return;
  finished_ = true;
  if (screenLog_.isOpen()) screenLog_.append(video_, keyboard_->keysRead());
  if (recorder_) recorder_->finish();
  if (presenter_) {
    // The final screen is drawn before the terminal is given back.
    presenter_->present();
    presenter_->restore();
  }
}

}  // namespace platform
