// The three journeys the fault sweep repeats: installing from a two-diskette set, building host fonts
// and converting drawings, each on a small machine of its own with the sample script, and the answers
// a user gives to whatever the installer shows, so a run goes on sensibly whatever fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/dos/virtual_dos.h"

namespace sweep {

enum class Journey { install, build, convert };

inline constexpr Journey allJourneys[] = {Journey::install, Journey::build, Journey::convert};

const char* journeyName(Journey journey);

// Writes the journey's machine into `root`: C/ (drive C:) and, for installing, DISK1/ and DISK2/.
void makeFixture(Journey journey, const std::filesystem::path& root);

// The drives over a fixture in `root`: the diskettes in A: (disk 1 inserted), C:, current directory C:\.
platform::DosConfig fixtureDrives(Journey journey, const std::filesystem::path& root);

// The directories the journey writes into (relative to the fixture root); everything else must stay
// as it was.
std::vector<std::string> destinationDirectories(Journey journey);

// The whole screen as text, one line per row; cells outside ASCII read as '?'.
std::string screenText();

// Answers the installer's screens as a user on this journey would: the menu entry of the journey, the
// proposed paths, every entry of the list, the diskettes asked for, Esc in every error box and retry
// box that is not a diskette prompt, and, once the journey has been through its list, back to the menu
// and leave. It has no other memory, so after a fault it simply answers what comes.
class UserPolicy {
 public:
  UserPolicy(Journey journey, platform::DiskChanger& disks) : journey_(journey), disks_(disks) {}

  // The keys for the screen shown now; empty when the run has gone on too long to be a sane journey.
  std::vector<platform::KeyCode> answer(std::string_view screen);

  unsigned answers() const { return answers_; }
  unsigned unknownScreens() const { return unknown_; }

 private:
  std::vector<platform::KeyCode> answerBox(std::string_view screen);
  std::vector<platform::KeyCode> answerScreen(std::string_view screen);
  std::vector<platform::KeyCode> typePath(std::string_view screen, const char* path);

  Journey journey_;
  platform::DiskChanger& disks_;
  unsigned answers_ = 0;
  unsigned unknown_ = 0;
  bool chosen_ = false;  // the journey's menu entry has been taken
  int listAnswers_ = 0;
  int lastDiskAsked_ = 0;
  int sameDiskAsked_ = 0;
};

}  // namespace sweep
