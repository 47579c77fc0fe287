/*
 * Takes key scripts from text to keystrokes: the parser's steps and messages are compared exactly,
 * the steps are checked against a changer's diskettes, and ScriptKeyboard then plays them to a
 * caller that peeks and reads. A fake changer logs the disk actions, so the tests can see at which
 * call each one happened. The later tests go the other way, from key codes to spellings and from a
 * recorded session back to a script. What ties them together is timing: a step is taken at a wait,
 * or at a counted look after one.
 */
#include "platform/unattended/key_script.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "platform/machine.h"
#include "platform/unattended/key_recorder.h"

namespace platform {
namespace {

using Kind = KeyScriptStep::Kind;

// A changer that records what the script did to it.
class FakeChanger : public DiskChanger {
 public:
  // Three diskettes in A: and none in any other drive. The checks of <Insert A 4> and <Swap B> get
  // their refusals from these numbers.
  int diskCount(char drive) const override { return drive == 'A' ? 3 : 0; }
  int insertedDisk(char) const override { return inserted; }
  // Each action adds one entry ending in a semicolon, such as "insert A2;", so a single string
  // comparison covers the actions, their order and their arguments.
  void insertDisk(char drive, int disk) override {
    log += "insert " + std::string(1, drive) + std::to_string(disk) + ";";
  }
  void ejectDisk(char drive) override { log += "eject " + std::string(1, drive) + ";"; }
  void nextDisk(char drive) override { log += "next " + std::string(1, drive) + ";"; }
  void toggleEject(char drive) override { log += "toggle " + std::string(1, drive) + ";"; }
  std::string statusText() const override { return ""; }
  // None of the logging methods changes this, so the fake reports disk 1 whatever the script did.
  int inserted = 1;
  std::string log;
};

// A step with one code is a plain key; several codes make a group that is typed at once. The kind
// stays at its default. Writing keys::enter still works beside this function, because lookup of a
// name before :: ignores functions.
KeyScriptStep keys(std::vector<KeyCode> codes) {
  KeyScriptStep step;
  step.keys = std::move(codes);
  return step;
}

// Drive and disk stay 0 for actions that have none: a swap names no disk, and ScrollLock names
// neither.
KeyScriptStep action(Kind kind, char drive = 0, int disk = 0) {
  KeyScriptStep step;
  step.kind = kind;
  step.drive = drive;
  step.disk = disk;
  return step;
}

std::vector<KeyScriptStep> parse(std::string_view text) {
  KeyScript script;
  std::string error;
  EXPECT_TRUE(parseKeyScript(text, script, error)) << text << ": " << error;
  // The expected steps are built without line numbers, so the parsed ones are set to 0 before
  // comparing. The lines are tested through the error messages instead.
  for (auto& step : script.steps) step.line = 0;  // compared without their lines
  return script.steps;
}

TEST(KeyScript, ParsesKeysActionsGroupsAndComments) {
  struct Case {
    std::string_view text;
    std::vector<KeyScriptStep> steps;
  };
  // Line ends and tabs type nothing, but a space does, even one before a comment: "x # ..." gives
  // x and then a space. An empty group is still a step, with no keys. A "]" outside a group is an
  // ordinary character, and a drive may be written in lower case and with a colon, as in <Insert
  // a: 3>.
  const Case cases[] = {
      {"ab", {keys({'a'}), keys({'b'})}},
      {"a b", {keys({'a'}), keys({' '}), keys({'b'})}},
      {"a\r\n\tb", {keys({'a'}), keys({'b'})}},
      {"<Enter><Esc><Space><Backspace><Tab>",
       {keys({0x0D}), keys({0x1B}), keys({0x20}), keys({0x08}), keys({0x09})}},
      {"<Up><Down><Left><Right>", {keys({0x4800}), keys({0x5000}), keys({0x4B00}), keys({0x4D00})}},
      {"<Home><End><PgUp><PgDn><Ins><Del>",
       {keys({0x4700}), keys({0x4F00}), keys({0x4900}), keys({0x5100}), keys({0x5200}), keys({0x5300})}},
      {"<F1><F5><F10><F11><F12>",
       {keys({0x3B00}), keys({0x3F00}), keys({0x4400}), keys({0x8500}), keys({0x8600})}},
      {"<CtrlBreak><lt>>", {keys({0x0000}), keys({'<'}), keys({'>'})}},
      {"x # a comment <Enter>\ny", {keys({'x'}), keys({' '}), keys({'y'})}},
      {"[<Enter><Esc>]", {keys({0x0D, 0x1B})}},
      {"[ab\n# inside\ncd]", {keys({'a', 'b', 'c', 'd'})}},
      {"[]", {keys({})}},
      {"a]", {keys({'a'}), keys({']'})}},
      {"<Swap A><Insert A 2><Eject B><ScrollLock>",
       {action(Kind::swap, 'A'), action(Kind::insert, 'A', 2), action(Kind::eject, 'B'),
        action(Kind::scrollLock)}},
      {"<Insert a: 3>", {action(Kind::insert, 'A', 3)}},
      {"\xC3\xA9\xE2\x95\x94", {keys({0x82}), keys({0xC9})}},  // é ╔
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.steps) << c.text;
}

TEST(KeyScript, RefusesMistakesWithTheirLine) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"ab\n<Foo>", "line 2: unknown key or action <Foo>"},
      {"<Enter", "line 1: \"<\" without \">\" on its line (a literal \"<\" is <lt>)"},
      {"<Enter\n>", "line 1: \"<\" without \">\" on its line (a literal \"<\" is <lt>)"},
      {"a\n[bc\nd", "line 2: the group opened here has no \"]\""},
      {"[a[b]]", "line 1: a group cannot hold another group"},
      {"[<Swap A>]", "line 1: <Swap A> acts on the PC and cannot be part of a group"},
      {"<Insert A 0>", "line 1: <Insert A N> wants a disk number from 1, not \"0\""},
      {"<Swap C>", "line 1: unknown key or action <Swap C>"},
      {"\xE2\x82\xAC", "line 1: a character that code page 437 does not have"},
      {"\xFF", "line 1: the file is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    KeyScript script;
    std::string error;
    EXPECT_FALSE(parseKeyScript(c.text, script, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(KeyScript, ChecksActionsAgainstTheDiskettes) {
  FakeChanger changer;  // A: has 3 diskettes, B: none
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<Insert A 3><Swap A><Eject A>", ""},
      {"\n<Insert A 4>", "line 2: A: has 3 diskettes, not 4"},
      {"<Swap B>", "line 1: B: has no diskettes (give it some with --drive B:=DIR)"},
  };
  for (const auto& [text, expected] : cases) {
    KeyScript script;
    std::string error;
    // All of these scripts parse, since the parser is given no changer and cannot know how many
    // diskettes there are. That is left to checkKeyScript. An empty expected text means the check
    // must pass.
    ASSERT_TRUE(parseKeyScript(text, script, error));
    EXPECT_EQ(checkKeyScript(script, changer, error), expected.empty()) << text;
    if (!expected.empty()) {
      EXPECT_EQ(error, expected);
    }
  }
}

// The keyboard acts on the caller's changer, so the changer is declared first in each test and
// outlives it. The name "keys.txt" is what the keyboard's closing messages refer to.
ScriptKeyboard makeKeyboard(std::string_view text, FakeChanger& changer) {
  KeyScript script;
  std::string error;
  EXPECT_TRUE(parseKeyScript(text, script, error)) << error;
  return ScriptKeyboard(std::move(script), changer, "keys.txt");
}

TEST(ScriptKeyboard, DeliversOneKeyPerWaitSoAFlushLosesNothing) {
  FakeChanger changer;
  ScriptKeyboard keyboard = makeKeyboard("ab", changer);
  KeyCode next = 0;
  // Peeking never pulls from the script: a flush (peek, read while waiting) finds nothing to drop.
  EXPECT_FALSE(keyboard.keystrokeWaiting(next));
  EXPECT_EQ(keyboard.readKeystroke(), 'a');
  EXPECT_FALSE(keyboard.keystrokeWaiting(next));
  EXPECT_EQ(keyboard.readKeystroke(), 'b');
  // The two peeks in between are not counted, just the keys delivered.
  EXPECT_EQ(keyboard.keysRead(), 2u);
}

TEST(ScriptKeyboard, PushesAGroupWholeAsTypeAhead) {
  FakeChanger changer;
  ScriptKeyboard keyboard = makeKeyboard("[<Enter><Esc>]x", changer);
  // This first read is a wait and pushes the whole group, so Esc is already there for the peek
  // below. The x lies outside the group and stays hidden until the next wait.
  EXPECT_EQ(keyboard.readKeystroke(), keys::enter);
  KeyCode next = 0;
  ASSERT_TRUE(keyboard.keystrokeWaiting(next));
  EXPECT_EQ(next, keys::esc);
  EXPECT_EQ(keyboard.readKeystroke(), keys::esc);
  EXPECT_FALSE(keyboard.keystrokeWaiting(next));
  EXPECT_EQ(keyboard.readKeystroke(), 'x');
}

TEST(ScriptKeyboard, AppliesActionsWhenReachedBeforeTheNextKey) {
  FakeChanger changer;
  ScriptKeyboard keyboard = makeKeyboard("a<Swap A><Insert A 2>b<ScrollLock><Eject A>", changer);
  EXPECT_EQ(keyboard.readKeystroke(), 'a');
  // Delivering a does not run the actions behind it. They run inside the next read, before b is
  // returned, so a program sees the disk change while it waits for its next key.
  EXPECT_EQ(changer.log, "");
  EXPECT_EQ(keyboard.shiftFlags(), 0);
  EXPECT_EQ(keyboard.readKeystroke(), 'b');
  EXPECT_EQ(changer.log, "next A;insert A2;");
  // The trailing actions are taken at the next wait, which then finds the script used up.
  EXPECT_THROW(keyboard.readKeystroke(), PlatformExit);
  EXPECT_EQ(changer.log, "next A;insert A2;eject A;");
  // ScrollLock leaves no entry in the changer's log, as it sets a shift flag on the keyboard
  // instead.
  EXPECT_EQ(keyboard.shiftFlags(), shiftFlags::scrollLock);
}

TEST(ScriptKeyboard, EndsTheRunWithStatus3WhenUsedUp) {
  FakeChanger changer;
  ScriptKeyboard keyboard = makeKeyboard("a", changer);
  keyboard.readKeystroke();
  // Caught by hand because both the status and the message are examined. FAIL leaves the test if
  // the second read returns a key after all.
  try {
    keyboard.readKeystroke();
    FAIL() << "no end";
  } catch (const PlatformExit& end) {
    EXPECT_EQ(end.status, 3);
    EXPECT_NE(end.message.find("keys.txt"), std::string::npos) << end.message;
  }
}

TEST(ScriptKeyboard, TellsObserversOfEachWaitButNotOfTypeAheadReads) {
  FakeChanger changer;
  ScriptKeyboard keyboard = makeKeyboard("[ab]c", changer);
  std::string events;
  keyboard.addObserver([&](KeyboardEvent e) {
    events += e == KeyboardEvent::wait ? 'W' : e == KeyboardEvent::read ? 'R' : 'P';
  });
  KeyCode next = 0;
  keyboard.readKeystroke();
  keyboard.keystrokeWaiting(next);
  keyboard.readKeystroke();
  keyboard.readKeystroke();
  // Reading a is a wait that pushes a and b. The peek sees b, the next read takes b from the
  // buffer and is reported as a read, and c needs a new wait.
  EXPECT_EQ(events, "WPRW");
}

// A key script types at the installer's pace: three <CtrlBreak> refused break the run off whatever the
// time and the keys between them; one that a wait took starts the count again.
TEST(ScriptKeyboard, BreaksOffAfterThreeCtrlBreaksTheInstallerRefused) {
  struct Case {
    const char* text;
    const char* answers;  // per key read: r the installer beeps (refuses it), t it takes it
    int status;
  };
  // In the first case b is taken between the second and third refused <CtrlBreak>, yet the count
  // goes on to three and the run ends with 130. In the last, the third <CtrlBreak> is taken after
  // two refusals, so the two that follow reach just two again. The script then runs out, which
  // gives status 3, as in the second case.
  const Case cases[] = {
      {"a<CtrlBreak><CtrlBreak>b<CtrlBreak>c", "rrrtr", 130},
      {"<CtrlBreak><CtrlBreak><CtrlBreak><CtrlBreak>", "tttt", 3},
      {"<CtrlBreak><CtrlBreak><CtrlBreak><CtrlBreak><CtrlBreak>", "rrtrr", 3},
  };
  for (const Case& c : cases) {
    FakeChanger changer;
    Video video;
    ScriptKeyboard keyboard = makeKeyboard(c.text, changer);
    // The keyboard learns of a refusal through the video's bell, so it needs the same Video object
    // that the loop below beeps on.
    keyboard.watchForBreaks(video);
    int status = 0;
    std::string message;
    try {
      // The loop has no end condition and is left by PlatformExit. The answer is looked at after
      // the read returns, so a read that throws uses up none.
      for (const char* answer = c.answers;; ++answer) {
        keyboard.readKeystroke();
        if (*answer == 'r') video.bell();
      }
    } catch (const PlatformExit& exit) {
      status = exit.status;
      message = exit.message;
    }
    EXPECT_EQ(status, c.status) << c.text << " " << message;
    if (c.status == 130) {
      EXPECT_NE(message.find("keys.txt typed <CtrlBreak> three times"), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(KeySpelling, EveryKeyCodeHasASpellingThatParsesBackToIt) {
  // The counter is wider than 16 bits on purpose: one of exactly 16 bits would wrap from 0xFFFF to
  // 0 and never end the loop.
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    const std::string spelling = keySpelling(static_cast<KeyCode>(code));
    KeyScript script;
    std::string error;
    ASSERT_TRUE(parseKeyScript(spelling, script, error)) << std::hex << code << " " << spelling << ": " << error;
    // Exactly one step shows that the spelling was read as a single key and not as the separate
    // characters of its name.
    ASSERT_EQ(script.steps.size(), 1u) << spelling;
    EXPECT_EQ(script.steps[0].keys, std::vector<KeyCode>{static_cast<KeyCode>(code)}) << spelling;
  }
}

TEST(KeySpelling, KeysTheDecoderGivesHaveNamesNotCodes) {
  // "#", "[" and "<" need names because a script would take them for the start of a comment, a
  // group or a name, and "]" because it would close a group. Code 0x0A is spelled <Ctrl-J>, since
  // <Enter> stands for 0x0D and must parse back to that.
  const struct {
    KeyCode code;
    std::string_view spelling;
  } cases[] = {
      {'#', "<hash>"},        {'[', "<lb>"},           {']', "<rb>"},         {'<', "<lt>"},
      {' ', "<Space>"},       {'a', "a"},              {0x82, "\u00E9"},      {0x0F00, "<ShiftTab>"},
      {0x8D00, "<Ctrl-Up>"},  {0x9800, "<Alt-Up>"},    {0x5400, "<Shift-F1>"}, {0x6B00, "<Alt-F4>"},
      {0x1E00, "<Alt-A>"},    {0x7800, "<Alt-1>"},     {0x01, "<Ctrl-A>"},    {0x1C, "<Ctrl-\\>"},
      {0x0300, "<Ctrl-@>"},   {0x0000, "<CtrlBreak>"}, {0x0D, "<Enter>"},     {0x0A, "<Ctrl-J>"},
  };
  for (const auto& c : cases) EXPECT_EQ(keySpelling(c.code), c.spelling) << std::hex << c.code;
  // Every code the decoder's modifier and Alt tables give is named.
  for (KeyCode code : {0x7300, 0x7400, 0x7700, 0x7500, 0x8400, 0x7600, 0x9200, 0x9300, 0xA300, 0x5E00,
                       0x7100, 0x8700, 0x8C00, 0x1000, 0x1900, 0x2600, 0x3200, 0x8100, 0x1F})
    EXPECT_EQ(keySpelling(code).find("<Code"), std::string::npos) << std::hex << code;
}

TEST(KeyScript, LaterTypesAtTheInstallersNthLookSinceItsLastWait) {
  FakeChanger changer;
  KeyScript script;
  std::string error;
  // <Later N> holds back the step after it until the Nth look since the last wait, where peeks and
  // reads of type-ahead both count. It works for an action as well as for a key. The b after the
  // insert has no <Later> of its own and so comes at a wait.
  ASSERT_TRUE(parseKeyScript("<Enter><Later 2>x<Later 3><Insert A 2>b", script, error)) << error;
  ScriptKeyboard keyboard(script, changer, "t.keys");
  EXPECT_EQ(keyboard.readKeystroke(), keys::enter);
  KeyCode next = 0;
  EXPECT_FALSE(keyboard.keystrokeWaiting(next));  // look 1
  ASSERT_TRUE(keyboard.keystrokeWaiting(next));   // look 2
  EXPECT_EQ(next, 'x');
  EXPECT_EQ(changer.log, "");
  EXPECT_EQ(keyboard.readKeystroke(), 'x');  // look 3, a read of type-ahead: the disk goes in
  EXPECT_EQ(changer.log, "insert A2;");
  EXPECT_EQ(keyboard.readKeystroke(), 'b');  // a wait
  // Refused here are a count of 0, a <Later> inside a group, one with nothing after it, and codes
  // that are too short or not hexadecimal.
  for (std::string_view wrong : {"<Later 0>a", "[a<Later 1>b]", "a<Later 2>", "<Code 12>", "<Code XYZW>"})
    EXPECT_FALSE(parseKeyScript(wrong, script, error)) << wrong;
}

// Keys that come at given looks of the installer, as a terminal's do: look 0 is a wait.
struct Arrival {
  int look;
  std::vector<KeyCode> keys;
};
class TimedKeyboard : public BufferedKeyboard {
 public:
  explicit TimedKeyboard(std::deque<Arrival> arrivals) : arrivals_(std::move(arrivals)) {}

 protected:
  void pollKeys() override { lookedAt(); }
  void beforeRead() override { lookedAt(); }
  // A wait starts the count of looks again and delivers the next arrival whatever its look number,
  // so one whose look was never reached comes now. With nothing left it throws the status 3 that a
  // used-up script gives, which ends the small installer the same way in both runs.
  void waitForKeys() override {
    looks_ = 0;
    if (arrivals_.empty()) throw PlatformExit{3, "used up"};
    for (KeyCode key : arrivals_.front().keys) buffer().push(key);
    arrivals_.pop_front();
  }

 private:
  void lookedAt() {
    ++looks_;
    // Arrivals for look 0 are held back for a wait. The others come once their look is reached,
    // and several may come at the same one. Just the front is examined, so the keys keep their
    // order.
    while (!arrivals_.empty() && arrivals_.front().look > 0 && arrivals_.front().look <= looks_) {
      for (KeyCode key : arrivals_.front().keys) buffer().push(key);
      arrivals_.pop_front();
    }
  }
  std::deque<Arrival> arrivals_;
  int looks_ = 0;
};

// A small installer: 'c' copies five files, peeking for Esc before each; 'f' flushes; every call and
// what it saw goes into the trace.
std::string runSmallInstaller(BufferedKeyboard& keyboard) {
  std::string trace;
  // The observer writes into the local trace, so a keyboard goes through this function once and is
  // not used afterwards. It is called during the read, which puts the event letter before the key:
  // a wait that returns a adds "Wa ".
  keyboard.addObserver([&trace](KeyboardEvent event) {
    trace += event == KeyboardEvent::wait ? "W" : event == KeyboardEvent::read ? "R" : "P";
  });
  try {
    for (;;) {
      const KeyCode key = keyboard.readKeystroke();
      trace += keySpelling(key) + " ";
      KeyCode next = 0;
      if (key == 'c') {
        for (int file = 0; file < 5; ++file) {
          // Peeking leaves the key in the buffer. A key other than Esc stays there through the
          // copy and becomes the next one the outer loop reads; Esc is read off below so that it
          // does not.
          if (keyboard.keystrokeWaiting(next) && next == keys::esc) {
            trace += "cancelled:" + std::to_string(file) + " ";
            keyboard.readKeystroke();
            break;
          }
        }
      } else if (key == 'f') {
        while (keyboard.keystrokeWaiting(next)) keyboard.readKeystroke();
      }
    }
  } catch (const PlatformExit&) {
  }
  return trace;
}

TEST(KeyRecorder, ARecordingReplaysToTheSameCallsAndAnswers) {
  Video video;
  KeyRecorder recorder(video);
  const std::string file = ::testing::TempDir() + "/recorded.keys";
  ASSERT_TRUE(recorder.open(file));
  TimedKeyboard typed({
      {0, {'a'}},
      {0, {'c'}},
      {3, {keys::esc}},  // Esc during the copy, seen by the third peek
      {0, {'c', 'x'}},   // typed at once; x stays in the buffer through the copy
      {0, {'f'}},
      {1, {'y', 'z'}},  // came while the screen was built: flushed
      {0, {'#'}},
      {0, {'['}},
      {0, {']'}},
      {0, {'c'}},
      {2, {keys::esc, 'b'}},
  });
  // Attached before the first read, so that the recording covers the whole session.
  typed.setRecorder(&recorder);
  const std::string original = runSmallInstaller(typed);
  // The recording is finished before its file is opened for reading below.
  recorder.finish();

  std::ifstream in(file);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  KeyScript script;
  std::string error;
  ASSERT_TRUE(parseKeyScript(text, script, error)) << error << "\n" << text;
  FakeChanger changer;
  ScriptKeyboard replayed(script, changer, file);
  EXPECT_EQ(runSmallInstaller(replayed), original) << text;
  // Equal traces would say little if the copy had never been cancelled. Esc comes at look 3, which
  // is the peek before the file with index 2.
  EXPECT_NE(original.find("cancelled:2"), std::string::npos) << original;
  // These are the forms the replay depends on or a reader looks for: an Esc tied to its look, two
  // keys that came together as a group, a note of the flushed keys, and names for characters with
  // a meaning in scripts.
  for (std::string_view part : {"<Later 3><Esc>", "[cx]", "# flushed: yz", "<hash>", "<lb>", "<rb>"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
}

}  // namespace
}  // namespace platform
