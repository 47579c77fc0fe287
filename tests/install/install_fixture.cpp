#include "install/install_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "dosfile/drives.h"
#include "dosfile/guard.h"
#include "install/selection.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "script/engine.h"
#include "script/scripttext.h"

namespace installtest {

namespace fs = std::filesystem;

namespace {

// Every message names itself; "~~" shows the argument.
constexpr const char* messageLabels[] = {
    "build_msg", "mo1_msg01",   "mo1_msg02", "mo1_msg05", "no_fonts1", "no_diskspace", "term_msg0",
    "err_abort", "err_wprot",   "err_invdr", "err_dnrdy", "err_nopap", "err_inval",    "err_tmfil",
    "err_nofil", "err_curdr",   "err_nomem", "err_endof", "err_dkerr", "err_wrerr",    "err_rderr",
    "err_ncdir", "err_fndir",   "mo1_msg03", "mo1_msg04", "mo1_msg06", "no_fonts0",    "no_graphwell",
    "no_drawfi", "no_drwfisel", "bldfn_msg",
};

std::string testScript(const std::string& conversionTable) {
  std::string text = "##A start\n##Q\n!!\n";
  for (int n = 1; n <= 18; ++n) {
    char table[48];
    std::snprintf(table, sizeof table, "&&strtab%02d {\nS%02d\n}\n", n, n);
    text += table;
  }
  for (const char* label : messageLabels)
    text += std::string("&&") + label + " {\nMSG " + label + " [~~]\n}\n";
  text += conversionTable;
  text += "!!\n";
  return crlf(text);
}

}  // namespace

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string descriptionName(const Face& face) {
  return "KF" + face.number + ".TDF";
}
std::string outlineName(const Face& face) {
  return "QV00" + face.number + ".OLN";
}

std::string descriptionText(const Face& face) {
  std::string text = "msshortface=Short" + face.number + "\nmsface=" + face.face + "\nfontform=" + face.form +
                     "\nimage=Image " + face.number + "\nusage=Usage " + face.number + "\n";
  if (face.complete) text += "compatible=Compat " + face.number + "\n";
  return crlf(text);
}

InstallTest::InstallTest() {
  screen::resetScreenLayer();
  dosfile::resetFileServices();
  script::resetScriptStore();
  script::resetScriptEngine();
  install::resetInstallLayer();
  keyboard().onEmpty = [this] { onWait(); };
}

InstallTest::~InstallTest() {
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers unused, the first: " << answers_.front().text;
  install::resetInstallLayer();
  screen::resetScreenLayer();
}

void InstallTest::startInstaller(const std::string& conversionTable) {
  std::string script = testScript(conversionTable);
  script::setScriptBytes(std::vector<char>(script.begin(), script.end()));
  script::indexLabels();
  screen::setTextResolver(script::resolveScriptText);
  screen::initScreen();
  dosfile::recordStartDirectory();
  script::loadUiStrings();
  script::sourceDrive = 'A';
  std::snprintf(script::pathAnswer, sizeof script::pathAnswer, "C:\\KFFONTS");
}

fs::path InstallTest::disk(int n) {
  fs::path first = tempDrive('A');
  while (dos().diskCount('A') < n) addDiskette('A');
  for (const platform::DriveMapping& drive : dosConfig().drives)
    if (drive.letter == 'A') return drive.hostDirectories.at(std::size_t(n - 1));
  return first;
}

void InstallTest::insertDisk(int n) {
  dos().insertDisk('A', n);
}

void InstallTest::writeDistribution(const std::vector<Face>& faces, const std::string& extraLines) {
  int disks = 1;
  for (const Face& face : faces) disks = std::max({disks, face.descriptionDisk, face.outlineDisk});
  std::string catalogue = "disk=1/ test set\npkg=TESTPKG\n" + extraLines;
  int k = 1;
  for (const Face& face : faces) {
    catalogue += "TDF" + std::to_string(k) + "=" + descriptionName(face) + "," +
                 std::to_string(face.descriptionDisk) + "\nOLN" + std::to_string(k) + "=" +
                 outlineName(face) + "," + std::to_string(face.outlineDisk) + "\n";
    ++k;
  }
  for (int n = 1; n <= disks; ++n) disk(n);
  for (int n = 1; n <= disks; ++n)
    kftest::writeHostFile(disk(n) / "tfp.cfg",
                          crlf(n == 1 ? catalogue : "disk=" + std::to_string(n) + "/\n"));
  for (const Face& face : faces) {
    kftest::writeHostFile(disk(face.descriptionDisk) / descriptionName(face), descriptionText(face));
    kftest::writeHostFile(disk(face.outlineDisk) / outlineName(face), face.outlineBytes);
  }
}

void InstallTest::answer(const std::string& text, std::vector<platform::KeyCode> keys,
                         std::function<void()> before) {
  answers_.push_back({text, std::move(keys), std::move(before)});
}

bool InstallTest::anyScreenShows(const std::string& text) const {
  for (const std::string& screen : screens)
    if (screen.find(text) != std::string::npos) return true;
  return false;
}

void InstallTest::onWait() {
  std::string screen;
  for (int row = 0; row < platform::Video::rows; ++row) screen += kftest::screenRow(row) + "\n";
  screens.push_back(screen);
  if (answers_.empty()) {
    ADD_FAILURE() << "the installer waits for a key and no answer is queued; screen:\n"
                  << kftest::screenDump();
    return;
  }
  Answer next = std::move(answers_.front());
  answers_.pop_front();
  EXPECT_NE(screen.find(next.text), std::string::npos) << "expected \"" << next.text << "\" on the screen:\n"
                                                       << kftest::screenDump();
  if (next.before) next.before();
  keyboard().push(next.keys);
}

bool InstallTest::runAction(void (*action)()) {
  // A position no action reaches by itself: the alternate label.
  constexpr script::ScriptPos alternate = 3;
  script::alternateLabel = alternate;
  script::currentPos = 0;
  action();
  return script::currentPos != alternate;
}

}  // namespace installtest
