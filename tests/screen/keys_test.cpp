/*
 * Feeds keystrokes to the fixture's keyboard and checks what the reading functions make of them.
 * waitKey and readKey both take a key and translate it; readKey also handles F1 by showing
 * helpText and reading on, while peekKey translates without taking. The fixture keeps one screen
 * picture in shots for each key read, which lets a test look at a box that is closed again by the
 * time readKey returns.
 */
#include "screen/keys.h"

#include <gtest/gtest.h>

#include "screen/textbox.h"
#include "screen_fixture.h"

namespace {

using namespace screen;
namespace keys = platform::keys;
using screentest::ScreenTest;

class Keyboard : public ScreenTest {};

TEST_F(Keyboard, KeystrokesBecomeTheirCharacterOrTheirScanCode) {
  struct Case {
    platform::KeyCode keystroke;
    platform::KeyCode key;
  };
  const Case cases[] = {
      {0x1E41, 0x0041},  // the letter A with its scan code: the character alone
      {0x1C0D, keys::enter}, {0x011B, keys::esc},      {0x0E08, keys::backspace},
      {keys::up, keys::up},  {keys::pgDn, keys::pgDn}, {keys::ctrlBreak, keys::ctrlBreak},
  };
  for (const Case& c : cases) {
    // Queued twice, once for each reader, since both remove the key they return.
    pushKeys({c.keystroke, c.keystroke});
    EXPECT_EQ(waitKey(), c.key) << std::hex << c.keystroke;
    EXPECT_EQ(readKey(), c.key) << std::hex << c.keystroke;
  }
}

TEST_F(Keyboard, F1WithoutHelpIsSwallowedAndDrawsNothing) {
  fillScreen('.', 0x70);
  lastEvent = EventEnter;
  pushKeys({keys::f1, keys::f1, 'x'});
  // Both F1 keys are used up inside this one call, which goes on reading until it has a key to
  // return.
  EXPECT_EQ(readKey(), 'x');
  EXPECT_EQ(lastEvent, EventOther);
  EXPECT_EQ(shots.size(), 3u);
  for (const auto& shot : shots) EXPECT_EQ(textIn(shot, 12, 0, 80), std::string(80, '.'));
  EXPECT_EQ(video().bellCount(), 0u);
}

TEST_F(Keyboard, F1ShowsTheHelpTextAndReadsAgainAfterIt) {
  const std::string help = screentest::block({"Type a path.", "Esc goes back."});
  helpText = help.c_str();
  fillScreen('.', 0x70);
  pushKeys({keys::f1, keys::esc, keys::enter});
  EXPECT_EQ(readKey(), keys::enter);
  ASSERT_EQ(shots.size(), 3u);
  int row = -1;
  // shots[1] is the screen as Esc was about to be read, with the help box still open; row stays -1
  // if no row holds the title.
  for (int r = 0; r < 25 && row < 0; ++r)
    if (textIn(shots[1], r, 0, 80).find(" Help ") != std::string::npos) row = r;
  EXPECT_GE(row, 0) << dumpOf(shots[1]);
  EXPECT_EQ(text(12, 0, 80), std::string(80, '.'));  // the help box is gone again
}

TEST_F(Keyboard, PeekLeavesTheKeyWaiting) {
  EXPECT_EQ(peekKey(), 0);
  pushKeys({0x011B});
  // Peeking translates as well: 0x011B already comes out as keys::esc.
  EXPECT_EQ(peekKey(), keys::esc);
  EXPECT_EQ(peekKey(), keys::esc);
  EXPECT_EQ(waitKey(), keys::esc);
  EXPECT_EQ(peekKey(), 0);
  pushKeys({keys::f5});
  EXPECT_EQ(peekKey(), keys::f5);
}

TEST_F(Keyboard, FlushDropsEveryWaitingKey) {
  flushKeys();  // nothing waiting: returns at once
  pushKeys({'a', 'b', keys::enter});
  flushKeys();
  EXPECT_EQ(peekKey(), 0);
  pushKeys({'c'});
  EXPECT_EQ(waitKey(), 'c');
}

TEST_F(Keyboard, LockStateReportsScrollLockInBitZero) {
  EXPECT_EQ(lockState(), 0);
  keyboard().toggleScrollLock();
  EXPECT_EQ(lockState(), 0x01);
  keyboard().toggleScrollLock();
  EXPECT_EQ(lockState(), 0);
}

}  // namespace
