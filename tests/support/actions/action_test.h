// Running a built-in action in process on a test machine: a small script whose every message names
// itself (so a test can tell which one is on the screen; "~~" shows the argument), the screen started
// as the command loop starts it, and the installer's key waits answered in order.
//
//   class MyTest : public kftest::ActionTest {};
//   TEST_F(MyTest, Something) {
//     loadActionScript();
//     answer("MSG no_fonts0", {platform::keys::enter});
//     EXPECT_FALSE(runAction(install::chooseTypefacesToBuild));
//   }
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "support/machine_test.h"

namespace kftest {

// LF line ends as the script and the description files have them: CR LF.
std::string crlf(const std::string& text);

class ActionTest : public MachineTest {
 protected:
  ActionTest();
  ~ActionTest() override;

  // Loads the message script (with `conversionTable` as its "&&tf_convert" block, or another label),
  // starts the screen, records the start-up directory and loads the interface strings.
  void loadActionScript(const std::string& conversionTable);

  // Expects the next key wait to show `text` somewhere on the screen, then runs `before` and queues
  // `keys` as its answer.
  void answer(const std::string& text, std::vector<platform::KeyCode> keys,
              std::function<void()> before = nullptr);
  // Whether every queued answer has been used.
  bool allAnswered() const { return answers_.empty(); }
  // What the screen showed (25 rows) at each key wait, in order.
  std::vector<std::string> screens;
  bool anyScreenShows(const std::string& text) const;

  // Runs an action; true when it succeeded, false when it sent the script to its alternate label.
  bool runAction(void (*action)());

 private:
  struct Answer {
    std::string text;
    std::vector<platform::KeyCode> keys;
    std::function<void()> before;
  };
  void onWait();
  std::deque<Answer> answers_;
};

}  // namespace kftest
