/*
 * Checks when repeated Ctrl-C presses should break off an installer that does not react to them. A
 * small driver plays the keyboard and the installer: it reports keys typed, taken by a wait,
 * flushed or dropped, and counts the bells that mark a refusal. The watch sees the bell count when
 * a key is taken and again at the next call, so a refusal is known only once that call arrives.
 * Each case replays one chain of events and then asks for the verdict at a given time.
 */
#include "platform/break_watch.h"

#include <gtest/gtest.h>

#include <functional>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = BreakWatch::Clock;

// The keyboard's side of the watch, at times in ms from 0, with the bells the installer sounds.
class Keys {
 public:
  // A Ctrl-C typed, then read by a wait and answered with the bell (or not).
  Keys& refused(int ms) { return typed(ms).waitTakes(ms).bell().call(ms); }
  // No bell sounds between the take and the next call, so the count is unchanged and the key
  // passes as accepted.
  Keys& accepted(int ms) { return typed(ms).waitTakes(ms).call(ms); }
  Keys& typed(int ms) {
    watch.typed(at(ms));
    return *this;
  }
  Keys& waitTakes(int ms) {
    watch.taken(false, bells, at(ms));
    return *this;
  }
  Keys& flushTakes(int ms) {
    watch.taken(true, bells, at(ms));
    return *this;
  }
  Keys& dropped(int ms) {
    watch.dropped(at(ms));
    return *this;
  }
  Keys& bell() {
    ++bells;
    return *this;
  }
  // The time is ignored, because the watch needs only the bell count here; the argument just keeps
  // the chains readable.
  Keys& call(int) {
    watch.nextCall(bells);
    return *this;
  }
  // Times are offsets from the clock's epoch, so no case depends on the real clock or sleeps.
  static Clock::time_point at(int ms) { return Clock::time_point{} + std::chrono::milliseconds(ms); }

  BreakWatch watch;
  unsigned bells = 0;
};

TEST(BreakWatch, ThreeCtrlCThatNoWaitTookWithinTwoSecondsBreakOff) {
  struct Case {
    const char* what;
    std::function<void(Keys&)> keys;
    int checkAt;
    bool installerWaiting;
    bool brokenOff;
  };
  // Flushed and dropped keys count without any bell, while an accepted key clears the count. In
  // the burst, the first key is accepted at the call, which leaves two flushed keys, one short of
  // three.
  const Case cases[] = {
      {"three answered by the bell", [](Keys& k) { k.refused(0).refused(400).refused(900); }, 900, true,
       true},
      {"two are not enough", [](Keys& k) { k.refused(0).refused(400); }, 400, true, false},
      {"three over more than two seconds", [](Keys& k) { k.refused(0).refused(1000).refused(2100); }, 2100,
       true, false},
      {"one that ended a wait starts the count again",
       [](Keys& k) { k.refused(0).refused(100).accepted(200).refused(300).refused(400); }, 400, true, false},
      {"three flushed",
       [](Keys& k) { k.typed(0).typed(10).typed(20).flushTakes(30).flushTakes(30).flushTakes(30); }, 30, true,
       true},
      {"three left in the buffer while the installer works",
       [](Keys& k) { k.typed(0).typed(300).typed(600); }, 700, false, true},
      {"three in the buffer when a wait comes: the wait may take them",
       [](Keys& k) { k.typed(0).typed(1).typed(2); }, 3, true, false},
      {"a burst at a wait that takes the first",
       [](Keys& k) { k.typed(0).typed(0).typed(0).waitTakes(1).call(2).flushTakes(2).flushTakes(2); }, 2,
       true, false},
      {"refused before the third is read: the bell decides at the next call",
       [](Keys& k) { k.refused(0).refused(100).typed(200).waitTakes(200).bell(); }, 200, true, false},
      {"dropped by a full keyboard", [](Keys& k) { k.dropped(0).dropped(1).refused(2); }, 2, true, true},
  };
  for (const Case& c : cases) {
    Keys keys;
    c.keys(keys);
    // The watch takes the opposite of installerWaiting. Three keys in the buffer count while the
    // installer works, but not while it waits, since the wait may still read them.
    EXPECT_EQ(keys.watch.brokenOff(Keys::at(c.checkAt), !c.installerWaiting), c.brokenOff) << c.what;
  }
}

}  // namespace
}  // namespace platform
