// Running the install actions in process on a test machine: drive C: and diskettes in A: on temporary
// directories, a small script with every message the actions show (each message names itself, so a
// test can tell which one is on the screen), and prompts answered in order as the actions wait.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/keyboard.h"
#include "support/machine_test.h"

namespace installtest {

// One typeface of a fixture distribution set.
struct Face {
  std::string number;  // four digits: KFnnnn.TDF and QV00nnnn.OLN
  int descriptionDisk = 1;
  int outlineDisk = 1;
  std::string face = "Face";
  std::string form = "Book";
  std::string outlineBytes = "outline";
  bool complete = true;  // false: the description lacks "compatible"
};

std::string descriptionName(const Face& face);
std::string outlineName(const Face& face);
std::string descriptionText(const Face& face);
std::string crlf(const std::string& text);

class InstallTest : public kftest::MachineTest {
 protected:
  InstallTest();
  ~InstallTest() override;

  // Loads the test script and starts the screen, as the command loop would before an action.
  // `conversionTable` replaces the script's "&&tf_convert" block (and may name another label).
  void startInstaller(
      const std::string& conversionTable = "&&tf_convert {\n1001,2001\nF11,3011\n1001,9999\n}\n");

  // The host directory of diskette n (1-based); diskettes are added as needed, disk 1 is inserted.
  std::filesystem::path disk(int n);
  void insertDisk(int n);
  // Writes a distribution set: "tfp.cfg" on each disk (the package and entries on disk 1) and the
  // typefaces' files on their disks. `extraLines` are added to disk 1's catalogue.
  void writeDistribution(const std::vector<Face>& faces, const std::string& extraLines = "");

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

inline constexpr platform::KeyCode enter = platform::keys::enter;
inline constexpr platform::KeyCode esc = platform::keys::esc;
inline constexpr platform::KeyCode space = platform::keys::space;
inline constexpr platform::KeyCode down = platform::keys::down;

}  // namespace installtest
