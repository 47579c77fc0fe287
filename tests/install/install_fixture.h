// Running the install actions in process on a test machine: drive C: and diskettes in A: on temporary
// directories, with the message script and the answered key waits of kftest::ActionTest.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/catalogue.h"
#include "platform/keyboard.h"
#include "support/actions/action_test.h"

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
using kftest::crlf;

class InstallTest : public kftest::ActionTest {
 protected:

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
};

inline constexpr platform::KeyCode enter = platform::keys::enter;
inline constexpr platform::KeyCode esc = platform::keys::esc;
inline constexpr platform::KeyCode space = platform::keys::space;
inline constexpr platform::KeyCode down = platform::keys::down;

}  // namespace installtest
