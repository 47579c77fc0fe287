/*
 * Builds the diskettes and the start-up state that the install tests run on. startInstaller sets
 * the script, source drive and destination, and writeDistribution turns a list of faces into
 * catalogues and files. Both the catalogue entries and the files take their names from the same
 * two functions, so they agree. Directories come from disk(), which adds diskettes on demand.
 */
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

std::string descriptionName(const Face& face) {
  return "KF" + face.number + ".TDF";
}
std::string outlineName(const Face& face) {
  return "QV00" + face.number + ".OLN";
}

std::string descriptionText(const Face& face) {
  std::string text = "msshortface=Short" + face.number + "\nmsface=" + face.face + "\nfontform=" + face.form +
                     "\nimage=Image " + face.number + "\nusage=Usage " + face.number + "\n";
  // Without this line the description counts as incomplete, and installFromDisks drops the
  // typeface.
  if (face.complete) text += "compatible=Compat " + face.number + "\n";
  return crlf(text);
}

void InstallTest::startInstaller(const std::string& conversionTable) {
  loadActionScript(conversionTable);
  script::sourceDrive = 'A';
  std::snprintf(script::pathAnswer, sizeof script::pathAnswer, "C:\\KFFONTS");
}

fs::path InstallTest::disk(int n) {
  fs::path first = tempDrive('A');
  while (dos().diskCount('A') < n) addDiskette('A');
  // Diskettes count from 1 and hostDirectories from 0, so disk 2 is element 1; at() throws if n is
  // below 1.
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
    // Entries are numbered by position, not by typeface: a first face "1001" gives
    // "TDF1=KF1001.TDF,1" and "OLN1=QV001001.OLN,1". Numbers used in extraLines should therefore
    // lie beyond the count of faces.
    catalogue += "TDF" + std::to_string(k) + "=" + descriptionName(face) + "," +
                 std::to_string(face.descriptionDisk) + "\nOLN" + std::to_string(k) + "=" +
                 outlineName(face) + "," + std::to_string(face.outlineDisk) + "\n";
    ++k;
  }
  for (int n = 1; n <= disks; ++n) disk(n);
  // Later disks get just their number line, enough to tell which diskette is in the drive.
  for (int n = 1; n <= disks; ++n)
    kftest::writeHostFile(disk(n) / "tfp.cfg",
                          crlf(n == 1 ? catalogue : "disk=" + std::to_string(n) + "/\n"));
  for (const Face& face : faces) {
    kftest::writeHostFile(disk(face.descriptionDisk) / descriptionName(face), descriptionText(face));
    kftest::writeHostFile(disk(face.outlineDisk) / outlineName(face), face.outlineBytes);
  }
}

}  // namespace installtest
