/*
 * Turns the command line into a ParsedOptions and supplies the usage, version and help texts.
 * parseOptions runs a Parser that walks the arguments from left to right with one index, which an
 * option's value may move on as well. Settings that refer to a drive are set aside and applied
 * after the walk, so they may stand before the --drive they need. The first failure stores its
 * message in the result and comes back as false through the calls, which stops the parse.
 */
#include "platform/options.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "kf_version.h"

namespace platform {

namespace {

// Inclusive; the range check and its error text both use it, so they cannot disagree.
constexpr int maxEscDelayMs = 5000;

// The letter has been through driveLetter, so it is a capital and compares directly with a
// mapping's letter.
struct DriveSetting {
  char letter;
  std::string name;  // the option, for messages
};

// Good for one parse, since nothing resets the index or the result. It refers to the argument list
// without copying it, so the list must outlive it.
struct Parser {
  explicit Parser(const std::vector<std::string>& arguments) : args(arguments) {}

  const std::vector<std::string>& args;
  // Index of the first argument not yet used. Both parseAll and value move it.
  std::size_t next = 0;
  ParsedOptions result;
  // While this stays false, parseAll maps C: to the current directory.
  bool anyDrive = false;
  // Filled during the walk and matched to mappings in applyDriveSettings. Repeating an entry just
  // sets the same flag again.
  std::vector<DriveSetting> empties, protects;
  std::vector<std::pair<DriveSetting, std::uint64_t>> frees;

  // The result is false every time, so a caller can report and stop with one `return fail(...)`.
  bool fail(std::string message) {
    result.action = ParsedOptions::Action::error;
    result.error = std::move(message);
    return false;
  }
  bool parseAll();
  bool parseOne(std::string_view arg);
  bool value(std::string_view name, std::optional<std::string_view> inline_, std::string& out);
  // An empty file name would read as the option not given at all (an interactive run, no log).
  bool fileValue(std::string_view name, std::optional<std::string_view> inline_, std::string& out) {
    if (!value(name, inline_, out)) return false;
    // Refuses both `--keys=` and `--keys ""`, as either way the value arrives empty.
    return !out.empty() || fail(std::string(name) + " needs a file name");
  }
  bool applyDriveSettings();
};

// "C:" or "c:" (the colon may be left out) to 'C'.
bool driveLetter(std::string_view text, char& letter) {
  // "C" and "c:" pass. "CD" fails here on its second character, and "C:\" fails on the next line
  // for its length.
  if (text.size() == 2 && text[1] != ':') return false;
  if (text.empty() || text.size() > 2) return false;
  const char c = text[0];
  // Folding to capitals makes `--drive a:=x` and `--empty A:` mean the same drive.
  if (c >= 'a' && c <= 'z')
    letter = static_cast<char>(c - 'a' + 'A');
  else if (c >= 'A' && c <= 'Z')
    letter = c;
  else
    return false;
  return true;
}

// "X:=VALUE" into its drive and value.
bool driveAssignment(std::string_view text, char& letter, std::string_view& rest) {
  // Splits at the first equals sign, so later ones belong to the value: "C:=/a=b" gives 'C' and
  // "/a=b".
  const auto equals = text.find('=');
  if (equals == std::string_view::npos || !driveLetter(text.substr(0, equals), letter)) return false;
  // A view into `text`, usable only as long as the caller's string lives unchanged.
  rest = text.substr(equals + 1);
  return !rest.empty();
}

// Accepts the text only if the number uses all of it: "12x" stops at the x and fails. Overflow, a
// leading space and a plus sign fail too, and so does a minus sign for an unsigned type.
template <typename Number>
bool number(std::string_view text, Number& out) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Finds the drive's mapping or appends a new one. The reference points into the vector, so it must
// not be kept across another call, which may make the vector grow.
DriveMapping& mappingFor(DosConfig& dos, char letter) {
  for (auto& drive : dos.drives)
    if (drive.letter == letter) return drive;
  dos.drives.push_back(DriveMapping{});
  dos.drives.back().letter = letter;
  return dos.drives.back();
}

// The text after an equals sign wins and may be empty. Otherwise the next argument is taken
// whatever it looks like, even one that starts with dashes, and the index moves past it.
bool Parser::value(std::string_view name, std::optional<std::string_view> inline_, std::string& out) {
  if (inline_) {
    out = *inline_;
    return true;
  }
  if (next >= args.size()) return fail(std::string(name) + " needs a value");
  out = args[next++];
  return true;
}

bool Parser::parseOne(std::string_view arg) {
  Options& o = result.options;
  std::optional<std::string_view> inline_;
  std::string_view name = arg;
  // Only double-dash arguments are split, at the first equals sign: `--drive=A:=disks` becomes the
  // name `--drive` and the value `A:=disks`. `-h=1` stays whole and so matches no option.
  if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
    name = arg.substr(0, equals);
    inline_ = arg.substr(equals + 1);
  }
  // Serves the options without a value, and makes `--mono=1` an error instead of dropping the 1.
  auto flag = [&](auto set) {
    if (inline_) return fail(std::string(name) + " takes no value");
    set();
    return true;
  };
  // Owns the value's text; `rest` below becomes a view into it, so `v` must stay unchanged until
  // `rest` has been used.
  std::string v;
  char letter = 0;
  std::string_view rest;

  if (name == "--help" || name == "-h") return flag([&] { result.action = ParsedOptions::Action::help; });
  if (name == "--version") return flag([&] { result.action = ParsedOptions::Action::version; });
  if (name == "--mono") return flag([&] { o.colour = ColourChoice::mono; });
  // Writes the same field as --mono, so the later of the two on the command line decides.
  if (name == "--colour" || name == "--color") return flag([&] { o.colour = ColourChoice::colour; });
  if (name == "--auto-disks") return flag([&] { o.autoDisks = true; });

  if (name == "--drive") {
    if (!value(name, inline_, v)) return false;
    if (!driveAssignment(v, letter, rest)) return fail("--drive wants X:=DIR, not \"" + v + "\"");
    // Naming a drive again adds to its list in command-line order: `--drive A:=d1 --drive A:=d2`
    // leaves A: with d1, then d2.
    mappingFor(o.dos, letter).hostDirectories.emplace_back(rest);
    anyDrive = true;
    return true;
  }
  // The two differ only in the list they fill. Whether the drive is mapped cannot be judged yet,
  // as its --drive may still follow.
  if (name == "--empty" || name == "--write-protect") {
    if (!value(name, inline_, v)) return false;
    if (!driveLetter(v, letter))
      return fail(std::string(name) + " wants a drive such as A:, not \"" + v + "\"");
    (name == "--empty" ? empties : protects).push_back({letter, std::string(name)});
    return true;
  }
  if (name == "--free") {
    if (!value(name, inline_, v)) return false;
    // Unsigned, so "A:=-1" is refused by number, while "A:=0" is accepted.
    std::uint64_t bytes = 0;
    if (!driveAssignment(v, letter, rest) || !number(rest, bytes))
      return fail("--free wants X:=BYTES, not \"" + v + "\"");
    frees.push_back({{letter, "--free"}, bytes});
    return true;
  }
  if (name == "--cwd") return value(name, inline_, o.dos.currentDirectory);
  if (name == "--path") return value(name, inline_, o.dos.path);
  if (name == "--keys") return fileValue(name, inline_, o.keysFile);
  if (name == "--screen-log") return fileValue(name, inline_, o.screenLogFile);
  if (name == "--report") return fileValue(name, inline_, o.reportFile);
  if (name == "--record-keys") return fileValue(name, inline_, o.recordKeysFile);
  if (name == "--trace") return fileValue(name, inline_, o.traceFile);
  if (name == "--check-script") return fileValue(name, inline_, o.checkScriptFile);
  // The words must match exactly, in lower case.
  if (name == "--bell") {
    if (!value(name, inline_, v)) return false;
    if (v == "audible")
      o.bell = BellMode::audible;
    else if (v == "visual")
      o.bell = BellMode::visual;
    else if (v == "off")
      o.bell = BellMode::off;
    else
      return fail("--bell is audible, visual or off, not \"" + v + "\"");
    return true;
  }
  if (name == "--esc-delay") {
    if (!value(name, inline_, v)) return false;
    // Parses straight into the option, so 6000 is already stored when the range check refuses it.
    // The error action is what tells the caller not to use it.
    if (!number(v, o.escDelayMs) || o.escDelayMs < 0 || o.escDelayMs > maxEscDelayMs)
      return fail("--esc-delay wants milliseconds from 0 to " + std::to_string(maxEscDelayMs) + ", not \"" +
                  v + "\"");
    return true;
  }
  if (name == "--fault") {
    if (!value(name, inline_, v)) return false;
    InjectedFault fault;
    std::string error;
    // The parser of the fault text supplies the reason, which goes behind the option as the user
    // typed it. Faults collect in the order given.
    if (!parseFaultOption(v, fault, error)) return fail("--fault " + v + ": " + error);
    o.dos.faults.push_back(fault);
    return true;
  }
  // Reached when no name matched. Only the name is quoted, so `--foo=1` is reported as `--foo`; a
  // lone "-" lands here as well.
  if (arg.starts_with("-")) return fail("unknown option " + std::string(name));
  return fail("unexpected argument \"" + std::string(arg) + "\" (the installer takes no arguments)");
}

// Needs the complete drive list, the default C: included, because it looks each setting's drive up
// there.
bool Parser::applyDriveSettings() {
  DosConfig& dos = result.options.dos;
  // Reports an unmapped drive itself, so callers only have to return false on a null pointer.
  auto mapped = [&](const DriveSetting& s) -> DriveMapping* {
    for (auto& drive : dos.drives)
      if (drive.letter == s.letter) return &drive;
    fail(s.name + " " + s.letter + ": names a drive that no --drive maps");
    return nullptr;
  };
  for (const auto& s : empties) {
    DriveMapping* drive = mapped(s);
    if (!drive) return false;
    // Comes after the lookup, so `--empty C:` with no C: mapped gets the message about the missing
    // mapping instead.
    if (s.letter != 'A' && s.letter != 'B') return fail("--empty is for the diskette drives A: and B:");
    drive->startEmpty = true;
  }
  for (const auto& s : protects) {
    DriveMapping* drive = mapped(s);
    if (!drive) return false;
    drive->writeProtected = true;
  }
  for (const auto& [s, bytes] : frees) {
    DriveMapping* drive = mapped(s);
    if (!drive) return false;
    // Applied in command-line order, so the last --free for a drive holds: 100 and then 200 leaves
    // 200.
    drive->freeBytes = bytes;
  }
  return true;
}

bool Parser::parseAll() {
  while (next < args.size()) {
    // The index moves on before the call, so value finds the argument after the option's name.
    if (!parseOne(args[next++])) return false;
    // Leaves before the default drive and the configuration check. Order matters: `--help --bogus`
    // shows help, but `--bogus --help` is an error, since the bad option is met first.
    if (result.action != ParsedOptions::Action::run) return true;  // --help and --version win
  }
  DosConfig& dos = result.options.dos;
  // Has to come before applyDriveSettings, so that `--write-protect C:` works without any --drive.
  if (!anyDrive) {
    // With an error code passed in, an unreadable current directory becomes an ordinary option
    // error, not an exception.
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    if (error) return fail("cannot read the current directory: " + error.message());
    mappingFor(dos, 'C').hostDirectories.push_back(cwd.string());
  }
  if (!applyDriveSettings()) return false;
  std::string problem;
  // Runs last, on the configuration with defaults and drive settings in place.
  if (!checkDosConfig(dos, problem)) return fail(problem);
  return true;
}

}  // namespace

// The returned bool of parseAll can be ignored because the result's action says the same. Callers
// must look at the action first: after an error the options hold whatever was read up to then.
ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
  Parser parser(arguments);
  parser.parseAll();
  // A member is not moved implicitly on return, so without std::move the whole result would be
  // copied.
  return std::move(parser.result);
}

std::string usageText() {
  return "usage: kfinstal [--drive X:=DIR]... [--cwd X:\\DIR] [--keys FILE] [--screen-log FILE] [options]\n"
         "Try 'kfinstal --help' for more.\n";
}

std::string versionText() {
  return std::string("kfinstal ") + kf::version + "\n";
}

std::string helpText() {
  // A raw string, so the backslashes and quotes of the DOS paths stand as they print; the text
  // must not contain a closing parenthesis directly followed by a double quote. It is kept by
  // hand: an option or default changed in the code has to be changed here too.
  return R"(usage: kfinstal [options]

The text-mode typeface installer, on a small virtual PC of its own: drive letters map to host
directories, diskettes are directories or diskette images you swap with a key. It runs
KFINSTAL.SCR, found in DOS's current directory or along DOS's PATH, and always ends with exit
status 255.

The virtual PC:
  --drive X:=DIR        map drive X: to host directory DIR; given for A: or B: several times, each
                        DIR is one more diskette (the first is in the drive at start). Without any
                        --drive, C: is the current directory.
  --drive X:=FILE       the same with a FAT12 or FAT16 diskette image (.img, .ima, .vfd, .flp; any
                        standard diskette, 160 KB to 2.88 MB); read-only, refused like a
                        write-protected diskette; read afresh each time it goes into the drive
  --empty X:            start with diskette drive A: or B: empty
  --write-protect X:    the disk in X: is write-protected
  --free X:=BYTES       X: reports at most BYTES free
  --cwd X:\DIR          DOS's current drive and directory at start (default C:\)
  --path "C:\BIN;A:\"   DOS's PATH (default empty; the host's PATH is never used)
  --auto-disks          when the installer asks for a distribution diskette, try the drive's
                        diskettes and put in the first it takes, without asking; it asks as ever
                        when none will do

Display and keyboard:
  --mono, --colour      monochrome or colour display (default: colour, monochrome when the terminal
                        has no colours or NO_COLOR is set)
  --bell=audible|visual|off
                        how the bell sounds (default audible)
  --esc-delay=MS        how long Esc waits for the rest of a key's escape sequence (default 25)

Unattended runs:
  --keys FILE           take the keys from FILE and draw nothing (no terminal needed): <Enter> <Esc>
                        <Space> <Backspace> <Tab> <Up> <Down> <Left> <Right> <Home> <End> <PgUp>
                        <PgDn> <Ins> <Del> <F1>..<F12> <CtrlBreak> <lt> name keys; <Swap A>,
                        <Insert A 2>, <Eject A>, <ScrollLock> act on the virtual PC; [ ... ] types a
                        group at once; # starts a comment; line ends and tabs are ignored; any other
                        character is typed as itself. A used-up script ends the run with status 3.
  --screen-log FILE     append the screen to FILE at every wait for a key and at exit
  --record-keys FILE    write the keys of this run to FILE as a key script that --keys replays to
                        the same screens: diskette keys as <Insert A n> and <Eject A>, keys typed
                        while the installer works as groups or <Later N>, flushed keys named in
                        comments. More key names for it: <ShiftTab> <hash> <lb> <rb>, Shift-,
                        Ctrl- and Alt- before a key (<Ctrl-Up> <Alt-X> <Ctrl-A>), <Code XXXX>.

Diagnostics and testing aids:
  --report FILE         write an account of the run to FILE as it goes, one JSON object a line: the
                        start, each built-in action and its outcome, each message box, each
                        diskette change and who made it, the end (see the manual, REPORT)
  --trace FILE          log every script command, built-in action and DOS call to FILE
  --check-script FILE   check a script for faults, report them with line numbers, exit 0 or 1
  --fault KIND:N:TYPE[:CODE]
                        make the N-th DOS operation of KIND fail (repeatable). KIND: open create
                        close read write seek commit time find attr mkdir rmdir delete rename chdir
                        free any, or flush (the N-th flush of a file's data a call pays: a rename
                        publishing a closed file, a close with verify on, a commit). TYPE: device
                        (a critical error, CODE 0 write-protected, 2 not ready, 10 write fault, 11
                        read fault, 12 general failure; default 12), dos (DOS error number CODE),
                        full (a short write of at most CODE bytes; KIND write only).
                        Examples: read:3:device:11  open:1:dos:5  write:2:full

  --help, --version

Platform keys (never passed to the installer):
  F12 or Ctrl-F4        put the next diskette into drive A: (wrapping round)
  Shift-F12 or Ctrl-F12 eject the diskette in A:, or put it back
  F11                   Scroll Lock on or off
  Ctrl-L                redraw the terminal
  Ctrl-C                Ctrl-Break; three within two seconds that the installer takes none of
                        break the run off (status 130)
The bottom line of a terminal with 26 rows or more, and the window title, name the diskette in
each drive by its label or file name and its place in the list: A: DISK2 (2/3); at 24 or 25 rows
a diskette change shows over the bottom row for two seconds.

Exit status: 255 the installer's end, 2 bad options, 3 key script used up, 4 no usable terminal,
130 broken off.
)";
}

}  // namespace platform
