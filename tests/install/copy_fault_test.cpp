// Action 2 when the disk fails while an older installation is being replaced. DOS cannot rename onto
// an existing file, so the installed pair is deleted before the work files are renamed; a failure after
// that must not delete the new copy of a file whose installed copy is already gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/actions.h"
#include "install/catalogue.h"
#include "install/install_fixture.h"
#include "install/selection.h"
#include "platform/dos/virtual_dos.h"

namespace installtest {
namespace {

namespace fs = std::filesystem;
using kftest::readHostFile;
using kftest::writeHostFile;

constexpr const char* gone = "(none)";

struct ReplaceFault {
  const char* what;
  const char* kind;
  unsigned nth;  // counted from the start of the action
  bool refused;  // DOS refuses the call (access denied) instead of the drive not being ready
  // What each name holds afterwards: "old", "new" or `gone`.
  const char* description;
  const char* outline;
  const char* descriptionWork;
  const char* outlineWork;
  // The name "&&err_wrerr" says a new copy did not get to (it stays under its work name), or none.
  const char* notPlaced;
};

// Action 2's deletes: the installed description, then the installed outline; its renames: the
// description's work file, then the outline's.
constexpr ReplaceFault replaceFaults[] = {
    {"the installed description cannot be deleted", "delete", 1, false, "old", "old", gone, gone, nullptr},
    {"the installed outline cannot be deleted", "delete", 2, false, gone, "old", "new", gone, "KF1001.TDF"},
    {"the description cannot be renamed", "rename", 1, false, gone, gone, "new", "new", "KF1001.TDF"},
    {"the outline cannot be renamed", "rename", 2, false, "new", gone, gone, "new", "QV001001.OLN"},
    // With the installed file deleted there is nothing a refusal keeps in place: the action stops
    // rather than let the next typeface's copy overwrite the work file.
    {"the description rename is refused", "rename", 1, true, gone, gone, "new", "new", "KF1001.TDF"},
    {"the outline rename is refused", "rename", 2, true, "new", gone, gone, "new", "QV001001.OLN"},
};

class ReplaceInstalledFault : public InstallTest, public ::testing::WithParamInterface<ReplaceFault> {
 protected:
  ReplaceInstalledFault() { startInstaller(); }
  fs::path destination() { return tempDrive('C') / "KFFONTS"; }

  // The typeface table as action 1 leaves it with `face`, on disk 1, chosen.
  void chooseOnly(const Face& face) {
    install::allocateTypefaceTable(1);
    install::TypefaceRecord& r = install::typefaceTable.records[0];
    install::copyField(r.descriptionFile, descriptionName(face).c_str());
    install::copyField(r.outlineFile, outlineName(face).c_str());
    r.descriptionDisk = r.outlineDisk = 1;
    install::copyField(r.displayName, "Face Book");
    install::typefaceTable.typefaceCount = 1;
    install::createSelectionLists(1);
    install::selectionLists.selectedFlags[0] = 1;
  }

  // What a name in the destination holds.
  std::string holds(const char* name, const std::string& oldBytes, const std::string& newBytes) {
    if (!fs::exists(destination() / name)) return gone;
    const std::string bytes = readHostFile(destination() / name);
    return bytes == oldBytes ? "old" : bytes == newBytes ? "new" : "other: " + bytes;
  }
};

TEST_P(ReplaceInstalledFault, NeverDeletesTheOnlyCopyOfAFile) {
  const ReplaceFault& fault = GetParam();
  const Face face{.number = "1001", .outlineBytes = "new outline"};
  writeDistribution({face});
  chooseOnly(face);
  writeHostFile(destination() / "KF1001.TDF", "old description");
  writeHostFile(destination() / "QV001001.OLN", "old outline");

  platform::InjectedFault injected;
  injected.kind = fault.kind;
  injected.nth = dos().operationCount(fault.kind) + fault.nth;
  injected.deviceError = !fault.refused;
  injected.code = fault.refused ? 5 : 2;
  dos().injectFault(injected);
  if (!fault.refused) answer("MSG err_dnrdy", {esc});
  if (fault.notPlaced) answer("MSG err_wrerr [C:\\KFFONTS\\" + std::string(fault.notPlaced) + "]", {esc});
  EXPECT_FALSE(runAction(install::copyTypefaces));
  EXPECT_TRUE(allAnswered());
  const std::string newDescription = descriptionText(face);
  EXPECT_EQ(holds("KF1001.TDF", "old description", newDescription), fault.description);
  EXPECT_EQ(holds("QV001001.OLN", "old outline", face.outlineBytes), fault.outline);
  EXPECT_EQ(holds("KF0001XX.TMP", "old description", newDescription), fault.descriptionWork);
  EXPECT_EQ(holds("KF0002XX.TMP", "old outline", face.outlineBytes), fault.outlineWork);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReplaceInstalledFault, ::testing::ValuesIn(replaceFaults),
                         [](const auto& param) {
                           std::string name = param.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// An outline that cannot be copied takes both work files back, the outline's first.
TEST_F(ReplaceInstalledFault, AFailedOutlineCopyDeletesBothWorkFilesOutlineFirst) {
  const Face face{.number = "1001"};
  writeDistribution({face});
  fs::remove(disk(1) / outlineName(face));
  chooseOnly(face);
  std::vector<std::string> deletes;
  dos().setTraceHook([&](const std::string& line) {
    if (line.find("delete") != std::string::npos) deletes.push_back(line);
  });
  EXPECT_FALSE(runAction(install::copyTypefaces));
  dos().setTraceHook({});
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_NE(deletes[0].find("KF0002XX.TMP"), std::string::npos) << deletes[0];
  EXPECT_NE(deletes[1].find("KF0001XX.TMP"), std::string::npos) << deletes[1];
  EXPECT_FALSE(fs::exists(destination() / "KF0001XX.TMP"));
}

}  // namespace
}  // namespace installtest
