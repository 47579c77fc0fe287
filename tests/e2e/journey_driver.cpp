/*
 * Plays a journey on a temporary demo machine and checks the screens step by step. The key-script
 * way writes all the keys to a file, runs the program once and then finds each step's screen in
 * the log by the number of keys read. The two terminal ways type into a tmux session and wait for
 * each screen before they send the next keys. All three depend on parseKeys, for the items to
 * send, for the key count, or for both. A step that does not find its screen fails the test and
 * ends the journey with `completed` still false.
 */
#include "journey_driver.h"

#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "demo.h"
#include "harness.h"
#include "pane_rows.h"
#include "support/dejavu_forge.h"

namespace e2e {

namespace fs = std::filesystem;

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a way is added. The last return serves only values outside the enumeration.
std::string nameOfWay(Way way) {
  switch (way) {
    case Way::keyScript:
      return "KeyScript";
    case Way::terminal:
      return "Terminal";
    case Way::terminal24Rows:
      return "Terminal24Rows";
  }
  return "";
}

std::string wayName(const ::testing::TestParamInfo<Way>& info) {
  return nameOfWay(info.param);
}

fs::path oxfdumpBinary() {
  return KF_OXFDUMP;
}
fs::path drwdumpBinary() {
  return KF_DRWDUMP;
}

namespace {

// Between single quotes the shell takes every character as it is except the quote itself, which
// has to close the string, follow escaped and open it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// The status is -1 when the pipe cannot be opened or the shell does not exit normally; otherwise
// it is the exit code, so a caller can tell a failed start from a tool's own error.
std::string runTool(const std::vector<std::string>& argv, int& status, bool withErrors) {
  std::string command;
  for (const std::string& a : argv) command += shellQuote(a) + " ";
  command += withErrors ? "2>&1" : "2>/dev/null";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buffer[4096];
  // Appending by length keeps zero bytes in the output. The pipe is read to its end before pclose,
  // so a tool with much output is never left blocked on a full pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int raw = ::pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// Binary mode keeps line ends and other bytes as they are. A file that cannot be opened gives an
// empty string, the same as an empty file, and no error.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::map<int, int> conversionTable(const fs::path& script) {
  const std::string text = readFile(script);
  const std::size_t start = text.find("&&tf_convert");
  if (start == std::string::npos) return {};
  // The table runs from its label to the next closing brace. Without a brace the length is larger
  // than the text, and substr stops at its end.
  const std::string table = text.substr(start, text.find('}', start) - start);
  std::map<int, int> entries;
  // The line break in the pattern ties an entry to the start of a line: a line "12,34" gives 12 ->
  // 34, and lines that start with anything but digits are passed over. If a number comes twice,
  // the later line counts.
  const std::regex entry("\n([0-9]+),([0-9]+)");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), entry); it != std::sregex_iterator(); ++it)
    entries[std::stoi((*it)[1])] = std::stoi((*it)[2]);
  return entries;
}

// The left side is taken by value, so the routes passed in stay unchanged and can be used again in
// the same journey.
std::vector<Step> operator+(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

std::vector<Step> part(const std::vector<Step>& route, std::size_t first, std::size_t dropped) {
  // Cuts that meet or cross give an empty route instead of an invalid range. Of five steps, first
  // 1 and dropped 2 leave the second and third.
  if (first + dropped >= route.size()) return {};
  return std::vector<Step>(route.begin() + static_cast<std::ptrdiff_t>(first),
                           route.end() - static_cast<std::ptrdiff_t>(dropped));
}

// --- the demo machine ---------------------------------------------------------------------------

DemoMachine::DemoMachine() {
  // mkdtemp writes the real name over the X's, so it needs a buffer it may change. If it fails,
  // root_ stays empty, and the destructor takes that as nothing to delete.
  std::string pattern = (fs::temp_directory_path() / "kf-journey-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return;
  root_ = pattern;
  // What is missing goes into missing_ and not into failure_, because KF_NEEDS_DEMO skips for the
  // one and fails for the other. root_ is already set, so the directory is removed after an early
  // return too.
  if (mkdemoBinary().empty() || oxfdumpBinary().empty() || drwdumpBinary().empty()) {
    missing_ = "needs mkdemo, oxfdump and drwdump (the tools are not built)";
    return;
  }
  // The demo's typefaces are made from the DejaVu fonts.
  if (!fs::exists(kftest::dejaVuSans)) {
    missing_ = std::string("needs ") + kftest::dejaVuSans + " (fonts-dejavu-core)";
    return;
  }
  int status = 0;
  // The key script and the screen log go into the same directory, beside the drives, not on them.
  const std::string output = runTool({mkdemoBinary().string(), root_.string()}, status, true);
  made_ = status == 0;
  if (!made_) failure_ = "mkdemo failed (exit status " + std::to_string(status) + "): " + output;
}

DemoMachine::~DemoMachine() {
  if (root_.empty()) return;
  // Errors are collected and dropped, since a destructor must not throw while a test is ending.
  std::error_code ignored;
  // Gives the owner full rights first, because files or directories made read-only could otherwise
  // stop the removal. The iterator enters a directory only when it is incremented, by which time
  // the rights have been added.
  for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

fs::path DemoMachine::onDiskette(const std::string& name) const {
  for (const char* disk : {"DISK1", "DISK2", "DISK3"})
    if (fs::exists(root_ / disk / name)) return root_ / disk / name;
  return {};
}

// Chosen by extension, in capitals only, and sorted because directories are listed in no fixed
// order. A name that is on two diskettes is listed twice.
std::vector<std::string> DemoMachine::typefaceFiles() const {
  std::vector<std::string> names;
  for (const char* disk : {"DISK1", "DISK2", "DISK3"})
    for (const auto& entry : fs::directory_iterator(root_ / disk)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".TDF" || extension == ".OLN") names.push_back(entry.path().filename().string());
    }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> DemoMachine::options(const std::vector<std::string>& more) const {
  std::vector<std::string> options = demoOptions(root_);
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// Files already there are overwritten, so this can be called again on the same machine.
void DemoMachine::installTypefaces() const {
  for (const std::string& name : typefaceFiles())
    fs::copy_file(onDiskette(name), typefaceDirectory() / name, fs::copy_options::overwrite_existing);
}

void DemoMachine::putAnOutlineApart() const {
  fs::rename(root_ / "DISK2" / "QV001004.OLN", root_ / "DISK3" / "QV001004.OLN");
  const fs::path catalogue = root_ / "DISK1" / "tfp.cfg";
  std::string text = readFile(catalogue);
  // The carriage return belongs to the search text, so the disk number has to be the end of the
  // line.
  const std::string line = "=QV001004.OLN,2\r";
  const std::size_t at = text.find(line);
  // ASSERT leaves only this function, and the outline has been moved by then.
  ASSERT_NE(at, std::string::npos) << "the demo catalogue lists QV001004.OLN on disk 2";
  text.replace(at, line.size(), "=QV001004.OLN,3\r");
  // Binary mode keeps the catalogue's line ends. The unnamed stream is closed at the end of the
  // statement, so the file is complete when the function returns.
  std::ofstream(catalogue, std::ios::binary | std::ios::trunc) << text;
}

// --- keys ---------------------------------------------------------------------------------------

namespace {

// One item of a step's keys as the terminal way sends it.
struct KeyItem {
  // Only `key` and `literal` items count as keys read by the installer; the other four act on the
  // machine.
  enum class Kind { key, literal, insert, swap, eject, scrollLock } kind;
  std::string text;  // tmux key name, or literal characters
  int disk = 0;      // insert
};

// Key-script names and the tmux names of the same keys.
struct KeyName {
  const char* script;
  const char* tmux;
};
// The tmux column must have tmux's own spelling, as in PPage for PgUp or IC for Ins, because tmux
// types a name it does not know as plain characters.
constexpr KeyName keyNames[] = {
    {"Enter", "Enter"}, {"Esc", "Escape"}, {"Space", "Space"}, {"Backspace", "BSpace"},
    {"Tab", "Tab"},     {"Up", "Up"},      {"Down", "Down"},   {"Left", "Left"},
    {"Right", "Right"}, {"Home", "Home"},  {"End", "End"},     {"PgUp", "PPage"},
    {"PgDn", "NPage"},  {"Ins", "IC"},     {"Del", "DC"},      {"CtrlBreak", "C-c"},
    {"F1", "F1"},       {"F2", "F2"},      {"F3", "F3"},       {"F4", "F4"},
    {"F5", "F5"},       {"F6", "F6"},      {"F7", "F7"},       {"F8", "F8"},
    {"F9", "F9"},       {"F10", "F10"},    {"F11", "F11"},     {"F12", "F12"},
};

// The step's keys as items; the number of keys the installer reads from them in `keys`.
std::vector<KeyItem> parseKeys(const std::string& text, int& keys) {
  // "<Insert A 2><Enter>ab" gives three items, the insert, Enter and the literal "ab", and a count
  // of 3: one for Enter and two for the letters.
  std::vector<KeyItem> items;
  keys = 0;
  // Neighbouring characters are joined into one item, so that sendStep can send them as one text,
  // but each still counts as a key.
  auto literal = [&](const std::string& s) {
    if (!items.empty() && items.back().kind == KeyItem::Kind::literal) {
      items.back().text += s;
    } else {
      items.push_back({KeyItem::Kind::literal, s});
    }
    ++keys;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Brackets, line breaks and tabs are layout of the key script and not keys. They also do not
    // split a run of characters.
    if (c == '[' || c == ']' || c == '\n' || c == '\t') {
      ++i;
    } else if (c == '<') {
      const std::size_t close = text.find('>', i);
      const std::string name = text.substr(i + 1, close - i - 1);
      i = close + 1;
      std::smatch match;
      // The name for a plain "<", which would otherwise open a key name.
      if (name == "lt") {
        literal("<");
      } else if (std::regex_match(name, match, std::regex("Insert A ([0-9])"))) {
        items.push_back({KeyItem::Kind::insert, "", std::stoi(match[1])});
      } else if (name == "Swap A") {
        items.push_back({KeyItem::Kind::swap, ""});
      } else if (name == "Eject A") {
        items.push_back({KeyItem::Kind::eject, ""});
      } else if (name == "ScrollLock") {
        items.push_back({KeyItem::Kind::scrollLock, ""});
      } else {
        const char* tmux = nullptr;
        for (const KeyName& k : keyNames)
          if (name == k.script) tmux = k.tmux;
        // The failure does not stop the parsing, and the unknown key is still counted.
        if (!tmux) ADD_FAILURE() << "a key the journey driver does not know: <" << name << ">";
        items.push_back({KeyItem::Kind::key, tmux ? tmux : ""});
        ++keys;
      }
    } else {
      // One character, UTF-8 sequences whole.
      std::size_t length = 1;
      // Bytes of the form 10xxxxxx continue a UTF-8 character. An é is the two bytes C3 A9 and so
      // counts as one key, which keeps the count in step with the characters typed.
      while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
        ++length;
      literal(text.substr(i, length));
      i += length;
    }
  }
  return items;
}

// An empty text is found on every screen. That suits an `expect` left empty, but callers have to
// test `absent` for being empty first, or it would never pass.
bool onScreen(const std::string& screen, const std::string& text) {
  return text.empty() || screen.find(text) != std::string::npos;
}

// --- the key-script way -------------------------------------------------------------------------

std::string screenText(const kftest::LoggedScreen& screen) {
  // The line break after each row keeps a text from matching across the end of one row and the
  // start of the next.
  std::string rows;
  for (const std::string& row : screen.rows) rows += row + "\n";
  return rows;
}

// The screen at exit: cleared in the plain colour, the cursor shown at the top left.
bool endedClean(const kftest::LoggedScreen& screen) {
  // A row of attributes is text with two hex digits for each column, so a plain row is "07" eighty
  // times, 160 characters.
  std::string plain;
  for (int column = 0; column < 80; ++column) plain += "07";
  bool attributes = true;
  for (const std::string& row : screen.attributes) attributes = attributes && row == plain;
  return screenText(screen).find_first_not_of(" \n") == std::string::npos && attributes &&
         screen.cursorVisible && screen.cursorRow == 0 && screen.cursorColumn == 0;
}

JourneyResult runAsKeyScript(const DemoMachine& machine, const Journey& journey) {
  JourneyResult result;
  const fs::path keys = machine.root() / "journey.keys", log = machine.root() / "journey.log";
  std::string script;
  std::vector<int> keysAfter;  // keys read once each step is typed
  int total = 0;
  for (const Step& step : journey.steps) {
    int count = 0;
    // Only the count is used here, as the program gets the step's text as written. The count must
    // agree with what the program reads as keys, or the steps are matched with the wrong screens.
    parseKeys(step.keys, count);
    total += count;
    // Steps of 0, 1 and 2 keys give 0, 1 and 3.
    keysAfter.push_back(total);
    script += step.keys + "\n";
  }
  writeFile(keys, script);
  // An earlier journey on the same machine may have left a log, and its screens must not be taken
  // for this run's.
  fs::remove(log);
  std::vector<std::string> arguments = machine.options(journey.options);
  arguments.insert(arguments.end(), {"--keys", keys.string(), "--screen-log", log.string()});
  const RunResult run = runKfinstal(arguments);
  // A journey that stops on some screen must end with status 3, and only one whose last step is
  // programEnds with 255. A wrong status does not return, so the steps are still checked and show
  // where the run went astray.
  const bool ends = !journey.steps.empty() && journey.steps.back().expect == programEnds;
  EXPECT_EQ(run.status, ends ? 255 : 3) << run.standardError;
  result.screens = kftest::readScreenLog(log);
  for (std::size_t i = 0; i < journey.steps.size(); ++i) {
    const Step& step = journey.steps[i];
    // Finds the first screen logged once the keys up to this step were read. With 3 keys wanted
    // and screens logged at 0, 1, 3 and 3, that is index 2. A step without keys gets the same
    // screen as the step before it.
    std::size_t at = 0;
    while (at < result.screens.size() && result.screens[at].keysRead < keysAfter[i]) ++at;
    if (at == result.screens.size()) {
      ADD_FAILURE() << "step " << i + 1 << " (" << step.keys << "): no screen after " << keysAfter[i]
                    << " keys; the run ended with: " << run.standardError;
      return result;
    }
    // Stored before the text is checked, so the index is there for a failing step as well.
    result.stepScreen.push_back(at);
    const kftest::LoggedScreen& screen = result.screens[at];
    const std::string text = screenText(screen);
    // At programEnds there is no text to look for, so the cleared screen is checked instead and
    // `absent` is not used.
    if (step.expect == programEnds
            ? !endedClean(screen)
            : !onScreen(text, step.expect) || (!step.absent.empty() && onScreen(text, step.absent))) {
      ADD_FAILURE() << "step " << i + 1 << " (" << step.keys << "): expected \"" << step.expect << "\""
                    << (step.absent.empty() ? "" : " without \"" + step.absent + "\"") << "\n"
                    << screen.dump();
      return result;
    }
  }
  result.completed = true;
  return result;
}

// --- the terminal way ---------------------------------------------------------------------------

// What the status line says of drive A:, as {inserted disk or 0, number of disks}. The demo's diskettes
// are the directories DISK1, DISK2, DISK3 in that order, so the name shown must go with the number.
std::pair<int, int> driveA(const TmuxSession& session) {
  // "A: DISK2 (2/3)" gives {2, 3} and "A: empty" gives {0, -1}, as the number of disks is not
  // shown then. {-1, -1} means that the screen has no such text, which sendStep must not take for
  // an empty drive.
  static const std::regex status("A: (empty|([^ ]+) \\(([0-9]+)/([0-9]+)\\))");
  std::smatch match;
  const std::string text = session.screenText();
  if (!std::regex_search(text, match, status)) return {-1, -1};
  if (match[1] == "empty") return {0, -1};
  const int disk = std::stoi(match[3]);
  EXPECT_EQ(match[2].str(), "DISK" + std::to_string(disk)) << "the status line names another diskette";
  return {disk, std::stoi(match[4])};
}

bool waitForScreen(const TmuxSession& session, const Step& step) {
  // A steady clock, so that a change of the system time cannot stretch or cut the wait. The screen
  // is looked at once before the time is checked.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    const std::string text = session.screenText();
    if (onScreen(text, step.expect) && (step.absent.empty() || !onScreen(text, step.absent))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// The disk in drive A: as the 24-row way counts it, having no status line to read it from: 0 empty.
struct CountedDrive {
  // runInShortTerminal sets the starting value, and sendStep must update it with each diskette
  // key, since nothing on the screen would correct it.
  int inserted = 0;
};

// Sends the step's keys. An Esc is given time to be read alone: followed at once by a character it
// would be Alt with that character. With `counted`, the diskette keys go out counted, not watched on
// the status line; they keep their place among the keys all the same.
bool sendStep(TmuxSession& session, const std::vector<KeyItem>& items, int disks, CountedDrive* counted) {
  auto insertedDisk = [&] { return counted ? counted->inserted : driveA(session).first; };
  // Named keys are collected and sent in one call. Whatever goes out by another call flushes them
  // first, or the keys would arrive out of order.
  std::vector<std::string> pending;
  auto flush = [&] {
    if (!pending.empty()) session.sendKeys(pending);
    pending.clear();
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const KeyItem& item = items[i];
    switch (item.kind) {
      case KeyItem::Kind::key:
        pending.push_back(item.text);
        // An Esc at the end of a step needs no pause here, because the caller waits for a screen
        // before it sends more.
        if (item.text == "Escape" && i + 1 < items.size()) {
          flush();
          std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
        break;
      case KeyItem::Kind::literal:
        flush();
        // As typed, not pasted: a longer text goes in a few keys at a time, each part once the screen
        // echoes what went before (as the path field does; elsewhere the wait just runs out).
        for (std::size_t at = 0; at < item.text.size(); at += 8) {
          // A text of 20 characters goes out as 8, 8 and 4, and the last part waits for the first
          // 16 to show. The result of the wait is not used, so a field without an echo only costs
          // time.
          if (at > 0) session.waitFor(item.text.substr(0, at), std::chrono::seconds(2));
          // With -l tmux types the text as it is, so a typed word such as "Enter" is not taken for
          // the key.
          session.sendKeys({"-l", item.text.substr(at, 8)});
        }
        break;
      case KeyItem::Kind::scrollLock:
        flush();
        // F11 does the work of ScrollLock in the terminal. A fixed pause follows, not a wait for a
        // text on the screen.
        session.sendKeys({"F11"});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break;
      case KeyItem::Kind::eject:
        flush();
        // With the drive already empty no key is sent, and the check below holds at once.
        if (insertedDisk() > 0) session.sendKeys({"S-F12"});
        if (counted)
          counted->inserted = 0;
        else if (!session.waitFor("A: empty"))
          return false;
        break;
      case KeyItem::Kind::insert:
      case KeyItem::Kind::swap: {
        flush();
        int inserted = insertedDisk();
        // Without a reading of the drive the number of presses cannot be worked out, and with no
        // disks the remainder below would divide by zero.
        if (inserted < 0 || disks == 0) return false;
        std::vector<std::string> presses;
        if (inserted == 0) {  // F12 puts disk 1 into an empty drive
          presses.push_back("F12");
          inserted = 1;
        }
        // Swap takes the next disk and returns to the first after the last: of three disks, 3
        // gives 3 % 3 + 1 = 1.
        const int wanted = item.kind == KeyItem::Kind::swap ? inserted % disks + 1 : item.disk;
        // Each F12 moves one disk on, so going from 2 to 1 of three takes two presses, by way of
        // 3. A disk already in the drive needs none. The wanted number must lie between 1 and
        // `disks`, as only reaching it ends the loop.
        for (; inserted != wanted; inserted = inserted % disks + 1) presses.push_back("F12");
        if (!presses.empty()) session.sendKeys(presses);
        if (counted)
          counted->inserted = wanted;
        else if (!session.waitFor("A: DISK" + std::to_string(wanted) + " (" + std::to_string(wanted) + "/"))
          return false;
        break;
      }
    }
  }
  // Sends the named keys left over after the last item.
  flush();
  return true;
}

void expectTerminalLeftClean(TmuxSession& session) {
  // The exit comes first, because the checks below read what the program leaves behind.
  EXPECT_EQ(session.waitForExit(), 255) << session.screenText();
  EXPECT_EQ(session.paneVariable("alternate_on"), "0") << "the alternate screen is still on";
  EXPECT_EQ(session.paneVariable("cursor_flag"), "1") << "the cursor is hidden";
  EXPECT_TRUE(session.terminalSettingsRestored()) << session.screenText();
  EXPECT_EQ(session.modesAfterExit(), "icanon echo");
  // Nothing of the installer's screens stays: only the shell's line after it.
  std::istringstream rows(session.screenText());
  for (std::string row; std::getline(rows, row);) {
    const bool blank = row.find_first_not_of(' ') == std::string::npos;
    EXPECT_TRUE(blank || row.find("KF-EXIT=") != std::string::npos) << "left on the terminal: " << row;
  }
}

// rfind from position 0 tests only the start of the option, so this counts the options that begin
// with "A:=", one for each diskette.
int diskCount(const std::vector<std::string>& options) {
  return static_cast<int>(std::count_if(options.begin(), options.end(),
                                        [](const std::string& o) { return o.rfind("A:=", 0) == 0; }));
}

JourneyResult runInTerminal(const DemoMachine& machine, const Journey& journey) {
  JourneyResult result;
  const std::vector<std::string> options = machine.options(journey.options);
  const int disks = diskCount(options);
  TmuxSession session(options);
  for (std::size_t i = 0; i < journey.steps.size(); ++i) {
    const Step& step = journey.steps[i];
    int count = 0;
    // Without a counted drive, sendStep reads the status line and waits there for each change of
    // diskette.
    if (!sendStep(session, parseKeys(step.keys, count), disks, nullptr)) {
      ADD_FAILURE() << "step " << i + 1 << " (" << step.keys << "): the diskette could not be changed\n"
                    << session.screenText();
      return result;
    }
    if (step.expect == programEnds) {
      expectTerminalLeftClean(session);
      // The program has left the screen, so there is nothing to wait for.
      continue;
    }
    if (!waitForScreen(session, step)) {
      ADD_FAILURE() << "step " << i + 1 << " (" << step.keys << "): expected \"" << step.expect << "\""
                    << (step.absent.empty() ? "" : " without \"" + step.absent + "\"") << "\n"
                    << session.screenText();
      return result;
    }
  }
  result.completed = true;
  return result;
}

// --- the terminal way at 80 x 24 ----------------------------------------------------------------

// The screen log's entries so far (none while the file is being written).
std::vector<kftest::LoggedScreen> loggedSoFar(const fs::path& log) {
  // An exception means only that the log cannot be read yet; the callers ask again until their
  // time runs out.
  try {
    return kftest::readScreenLog(log);
  } catch (const std::exception&) {
    return {};
  }
}

// Waits for the pane to be the last logged screen with one row left out; the candidate rows, or none
// after the timeout. The screen goes into `shown`.
std::vector<int> waitForRowLeftOut(const TmuxSession& session, const fs::path& log,
                                   kftest::LoggedScreen& shown) {
  // The log and the pane change separately, so one look may catch them on different screens. Both
  // are read afresh in each round until they agree, and after the timeout `shown` still has the
  // last logged screen for the failure message.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    const std::vector<kftest::LoggedScreen> screens = loggedSoFar(log);
    if (!screens.empty()) {
      shown = screens.back();
      const std::vector<int> left = rowsLeftOut(shown, session.screenWithEscapesWhole());
      if (!left.empty()) return left;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return {};
}

// The row left out must be blank where the screen has a blank row (other than the cursor's), and is
// never the cursor's row; the pane's cursor stands where the screen's does, a row up below the row
// left out. A screen with no blank row is named on the test's output with the row left out there.
void checkRowLeftOut(const TmuxSession& session, const fs::path& log, std::size_t stepNumber,
                     const Step& step) {
  kftest::LoggedScreen shown;
  const std::vector<int> left = waitForRowLeftOut(session, log, shown);
  if (left.empty()) {
    ADD_FAILURE() << "step " << stepNumber << " (" << step.keys
                  << "): the pane is not the screen with one row left out\n"
                  << shown.dump() << "\npane:\n"
                  << session.screenText();
    return;
  }
  // With the cursor hidden, -1 matches no row, so no row is ruled out on its account.
  const int cursor = shown.cursorVisible ? shown.cursorRow : -1;
  bool blankOnScreen = false;
  for (int row = 0; row < static_cast<int>(shown.rows.size()); ++row)
    blankOnScreen = blankOnScreen || (row != cursor && blankRow(shown, row));
  // There can be several candidates: with two blank rows together, the pane looks the same
  // whichever is left out. One acceptable candidate is enough, and the last one is kept.
  int out = -1;
  for (int row : left)
    if (row != cursor && (!blankOnScreen || blankRow(shown, row))) out = row;
  if (out < 0) {
    ADD_FAILURE() << "step " << stepNumber << " (" << step.keys << "): row " << left.front() << " is left out"
                  << (blankOnScreen ? ", not a blank row" : ", the cursor's") << "\n"
                  << shown.dump();
    return;
  }
  if (!blankOnScreen)
    std::printf("[ 24 rows ] no blank row after step %zu (%s, \"%s\"): row %d left out: |%s|\n", stepNumber,
                step.keys.c_str(), step.expect.c_str(), out, shown.rows[out].c_str());
  if (cursor >= 0) {
    // Rows below the one left out move up by one: with row 10 left out, a cursor on row 20 stands
    // on row 19 of the pane, while with row 23 left out it stays on 20.
    EXPECT_EQ(session.paneVariable("cursor_y"), std::to_string(cursor > out ? cursor - 1 : cursor))
        << "step " << stepNumber << ": the cursor's row";
    EXPECT_EQ(session.paneVariable("cursor_x"), std::to_string(shown.cursorColumn))
        << "step " << stepNumber << ": the cursor's column";
  }
}

// As runInTerminal, on a pane of 24 rows: the screens are looked for in the screen log (their text
// may be on the row left out), and the pane is checked against each.
JourneyResult runInShortTerminal(const DemoMachine& machine, const Journey& journey) {
  JourneyResult result;
  const fs::path log = machine.root() / "terminal.log";
  fs::remove(log);
  std::vector<std::string> options = machine.options(journey.options);
  const int disks = diskCount(options);
  CountedDrive drive;
  // Counting starts with disk 1 in the drive when the machine has diskettes, unless the options
  // leave A: empty.
  drive.inserted = disks > 0 ? 1 : 0;
  for (std::size_t i = 0; i + 1 < options.size(); ++i)
    if (options[i] == "--empty" && options[i + 1] == "A:") drive.inserted = 0;
  options.insert(options.end(), {"--screen-log", log.string()});
  TmuxSession session(options, 80, 24);
  // The running total over all steps, to compare with the log's keysRead, which also counts from
  // the start of the program.
  int keysSent = 0;
  for (std::size_t i = 0; i < journey.steps.size(); ++i) {
    const Step& step = journey.steps[i];
    int count = 0;
    const std::vector<KeyItem> items = parseKeys(step.keys, count);
    keysSent += count;
    if (!sendStep(session, items, disks, &drive)) {
      ADD_FAILURE() << "step " << i + 1 << " (" << step.keys << "): the diskette could not be changed";
      return result;
    }
    if (step.expect == programEnds) {
      expectTerminalLeftClean(session);
      continue;
    }
    // Takes the first screen logged once all the keys sent so far were read and checks its text
    // once. Unlike waitForScreen, it does not go on waiting for a later screen that would fit.
    bool seen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    kftest::LoggedScreen screen;
    do {
      for (const kftest::LoggedScreen& logged : loggedSoFar(log))
        if (logged.keysRead >= keysSent) {
          screen = logged;
          seen = true;
          break;
        }
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (!seen && std::chrono::steady_clock::now() < end);
    const std::string text = screenText(screen);
    if (!seen || !onScreen(text, step.expect) || (!step.absent.empty() && onScreen(text, step.absent))) {
      ADD_FAILURE() << "step " << i + 1 << " (" << step.keys << "): expected \"" << step.expect << "\""
                    << (step.absent.empty() ? "" : " without \"" + step.absent + "\"") << "\n"
                    << (seen ? screen.dump() : "no screen after " + std::to_string(keysSent) + " keys");
      return result;
    }
    // A mismatch here fails the test but does not end the journey, so `completed` can still become
    // true.
    checkRowLeftOut(session, log, i + 1, step);
  }
  result.completed = true;
  return result;
}

}  // namespace

JourneyResult runJourney(const DemoMachine& machine, const Journey& journey, Way way) {
  switch (way) {
    case Way::keyScript:
      return runAsKeyScript(machine, journey);
    case Way::terminal:
      return runInTerminal(machine, journey);
    case Way::terminal24Rows:
      return runInShortTerminal(machine, journey);
  }
  return {};
}

// The machine is a member of the fixture, so each test starts on a fresh one. tmux is asked for
// only when the way needs it, which lets the key scripts run without it.
void JourneyTest::SetUp() {
  KF_NEEDS_DEMO(machine_);
  KF_NEEDS(GetParam() == Way::keyScript || tmuxAvailable(), "tmux is not installed");
}

}  // namespace e2e
