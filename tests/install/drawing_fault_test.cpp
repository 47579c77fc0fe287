// Action 11 when the disk fails while a copy's typeface table is rewritten or the copy is closed: the
// half-converted copy never replaces the earlier converted drawing, no work file stays, and the next
// drawing is converted as if nothing had happened.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "forge/drawing_forge.h"
#include "install/drawings.h"
#include "install/install_fixture.h"
#include "platform/dos/virtual_dos.h"
#include "script/engine.h"

namespace installtest {
namespace {

namespace fs = std::filesystem;

std::string drawingOf(const std::string& description) {
  install::DrawingDescription drawing;
  std::string error;
  EXPECT_TRUE(install::parseDrawingDescription("kind 3\ncomment \"Plan\"\n" + description, drawing, error))
      << error;
  const std::vector<std::uint8_t> bytes = install::buildDrawing(drawing);
  return std::string(bytes.begin(), bytes.end());
}

// `before` comes ahead of the tables.
std::string convertibleDrawing(const std::string& before = "") {
  return drawingOf(before +
                   "record 454 1 words 1001 3 1001 0 0 0 0 0\n"
                   "record 418 1 words 4 4 4 0 0 0 0 0\n");
}

struct ConversionFault {
  const char* what;
  const char* kind;
  unsigned nth;  // counted from the start of action 11
  bool deviceError;
  bool diskFull;
  std::uint16_t code;
  const char* message;  // the message the failure shows
};

// Action 11's DOS calls for the first drawing: the copy (its source and destination opened, one write,
// both closed), then the work copy opened again; the seeks and reads of the directory offset, the
// record headers and the tables; the rewritten table, which goes out when the stream seeks to the
// mark; the mark, which goes out at the close.
constexpr ConversionFault conversionFaults[] = {
    {"the typeface table written short", "write", 2, false, true, 7, "MSG err_wrerr"},
    {"a write fault on the table", "write", 2, true, false, 10, "MSG err_wrerr"},
    {"a write refused on the table", "write", 2, false, false, 5, "MSG err_wrerr"},
    {"a write fault on the mark", "write", 3, true, false, 10, "MSG err_wrerr"},
    {"the mark written short", "write", 3, false, true, 0, "MSG err_wrerr"},
    {"a read fault on the directory offset", "read", 2, true, false, 11, "MSG err_dkerr"},
    {"a read refused in the tables", "read", 3, false, false, 5, "MSG err_inval"},
    {"a seek refused to the directory", "seek", 2, false, false, 5, "MSG err_inval"},
    {"a general failure closing the work copy", "close", 3, true, false, 12, "MSG err_dkerr"},
};

class DrawingConversionTest : public InstallTest {
 protected:
  DrawingConversionTest() {
    startInstaller("&&tf_convert {\n1001,2001\n}\n");
    std::snprintf(script::typefaceDirectory, sizeof script::typefaceDirectory, "C:\\DRAWSRC");
    std::snprintf(script::hostDirectory, sizeof script::hostDirectory, "C:\\HOST");
    fs::create_directories(tempDrive('C') / "DRAWSRC");
    fs::create_directories(host());
  }
  fs::path host() { return tempDrive('C') / "HOST"; }
};

class DrawingConversionFault : public DrawingConversionTest,
                               public ::testing::WithParamInterface<ConversionFault> {};

TEST_P(DrawingConversionFault, KeepsTheEarlierCopyAndGoesOnWithTheNextDrawing) {
  const ConversionFault& fault = GetParam();
  for (const bool earlierCopy : {true, false}) {
    SCOPED_TRACE(earlierCopy ? "with an earlier copy" : "without an earlier copy");
    for (const char* name : {"PLAN.DRW", "ZONE.DRW"}) {
      kftest::writeHostFile(tempDrive('C') / "DRAWSRC" / name, convertibleDrawing());
      fs::remove(host() / name);
    }
    if (earlierCopy) kftest::writeHostFile(host() / "PLAN.DRW", "earlier converted copy");
    answer("PLAN.DRW", {platform::keys::f5, down, platform::keys::f5, enter});
    ASSERT_TRUE(runAction(install::chooseDrawings));

    platform::InjectedFault injected;
    injected.kind = fault.kind;
    injected.nth = dos().operationCount(fault.kind) + fault.nth;
    injected.deviceError = fault.deviceError;
    injected.diskFull = fault.diskFull;
    injected.code = fault.code;
    dos().injectFault(injected);
    answer(fault.message, {esc});
    EXPECT_TRUE(runAction(install::convertDrawings)) << fault.what;
    EXPECT_TRUE(allAnswered()) << fault.what;
    if (earlierCopy)
      EXPECT_EQ(kftest::readHostFile(host() / "PLAN.DRW"), "earlier converted copy") << fault.what;
    else
      EXPECT_FALSE(fs::exists(host() / "PLAN.DRW")) << fault.what;
    const std::string zone = kftest::readHostFile(host() / "ZONE.DRW");
    ASSERT_GT(zone.size(), 14u) << fault.what;
    EXPECT_EQ(zone[14], 4) << fault.what << ": the next drawing converted";
    EXPECT_FALSE(fs::exists(host() / "KF0001XX.TMP")) << fault.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, DrawingConversionFault, ::testing::ValuesIn(conversionFaults),
                         [](const auto& param) {
                           std::string name = param.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// A drawing that ends before its tables can be found cannot be converted: its plain copy takes the
// place of the earlier copy, and the action goes on with the next drawing.
TEST_F(DrawingConversionTest, ADrawingThatEndsEarlyGoesInUnconverted) {
  const struct {
    const char* what;
    std::string plan;
    const char* message;  // nullptr: none
  } cases[] = {
      {"ends inside a record", convertibleDrawing("record 5 0 count 1000\n"), "MSG err_rderr"},
      {"ends at a record boundary", drawingOf("record-count 3\nrecord 5 1 words 1 2\n"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kftest::writeHostFile(tempDrive('C') / "DRAWSRC" / "PLAN.DRW", c.plan);
    kftest::writeHostFile(tempDrive('C') / "DRAWSRC" / "ZONE.DRW", convertibleDrawing());
    kftest::writeHostFile(host() / "PLAN.DRW", "earlier converted copy");
    kftest::writeHostFile(host() / "ZONE.DRW", "earlier converted copy");
    answer("PLAN.DRW", {platform::keys::f5, platform::keys::down, platform::keys::f5, enter});
    ASSERT_TRUE(runAction(install::chooseDrawings));
    if (c.message) answer(c.message, {esc});
    EXPECT_TRUE(runAction(install::convertDrawings));
    EXPECT_TRUE(allAnswered());
    EXPECT_EQ(kftest::readHostFile(host() / "PLAN.DRW"), c.plan) << "the plain copy";
    const std::string zone = kftest::readHostFile(host() / "ZONE.DRW");
    ASSERT_GT(zone.size(), 14u);
    EXPECT_EQ(zone[14], 4) << "the next drawing converted";
    EXPECT_FALSE(fs::exists(host() / "KF0001XX.TMP"));
  }
}

// DOS cannot rename onto an existing file, so the earlier copy is deleted first; if the rename then
// fails, the work file is the only converted copy left and stays, and the action stops before the next
// drawing's copy could overwrite it.
TEST_F(DrawingConversionTest, ARenameFailingAfterTheEarlierCopyWentKeepsTheWorkFile) {
  const std::string drawing = convertibleDrawing();
  for (const char* name : {"PLAN.DRW", "ZONE.DRW"}) {
    kftest::writeHostFile(tempDrive('C') / "DRAWSRC" / name, drawing);
    kftest::writeHostFile(host() / name, "earlier converted copy");
  }
  const struct {
    const char* what;
    bool refused;
    const char* message;
  } cases[] = {{"given up", false, "MSG err_dnrdy"}, {"refused", true, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kftest::writeHostFile(host() / "PLAN.DRW", "earlier converted copy");
    answer("PLAN.DRW", {platform::keys::f5, enter});
    ASSERT_TRUE(runAction(install::chooseDrawings));
    platform::InjectedFault injected;
    injected.kind = "rename";
    injected.nth = dos().operationCount("rename") + 1;
    injected.deviceError = !c.refused;
    injected.code = c.refused ? 5 : 2;
    dos().injectFault(injected);
    if (c.message) answer(c.message, {esc});
    // Either way the user is told the converted copy did not get to its name.
    answer("MSG err_wrerr [C:\\HOST\\PLAN.DRW]", {esc});
    EXPECT_FALSE(runAction(install::convertDrawings));
    EXPECT_TRUE(allAnswered());
    EXPECT_FALSE(fs::exists(host() / "PLAN.DRW"));
    const std::string kept = kftest::readHostFile(host() / "KF0001XX.TMP");
    ASSERT_EQ(kept.size(), drawing.size());
    EXPECT_EQ(kept[14], 4) << "the converted copy";
    EXPECT_EQ(kftest::readHostFile(host() / "ZONE.DRW"), "earlier converted copy")
        << "the next drawing waits";
  }
}

TEST_F(DrawingConversionTest, AWorkFileThatCannotBeOpenedForConversionIsRemoved) {
  kftest::writeHostFile(tempDrive('C') / "DRAWSRC" / "PLAN.DRW", convertibleDrawing());
  answer("PLAN.DRW", {platform::keys::f5, enter});
  ASSERT_TRUE(runAction(install::chooseDrawings));
  // The copy's source is opened first (its destination is created), then the work file.
  platform::InjectedFault injected;
  injected.kind = "open";
  injected.nth = dos().operationCount("open") + 2;
  injected.deviceError = false;
  injected.code = 5;
  dos().injectFault(injected);
  answer("MSG err_inval", {esc});
  EXPECT_FALSE(runAction(install::convertDrawings));
  EXPECT_FALSE(fs::exists(host() / "KF0001XX.TMP"));
  EXPECT_FALSE(fs::exists(host() / "PLAN.DRW"));
}

}  // namespace
}  // namespace installtest
