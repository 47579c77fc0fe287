/*
 * Feeds small hand-written catalogues and description files to the installer's readers and checks
 * what ends up in the shared typeface table. The two helper tests at the top need no installer;
 * the later ones write text to disk 1's host directory, allocate the table and let the reader open
 * the files through drive A:. Results are mostly checked in the global typefaceTable, so a fresh
 * allocation has to come before a reading that must not see older records. Where a failure brings
 * a box, the answer is queued before the call that shows it.
 */
#include "install/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "install/install_fixture.h"
#include "screen/state.h"
#include "script/engine.h"

namespace installtest {
namespace {

using install::typefaceTable;

// The result is the number of fields, or -1 once the maximum is reached: two fields with a maximum
// of 2 already give -1, though both are delivered. A caller that expects two fields therefore
// passes 3.
TEST(SplitFields, SplitsTrimsAndCounts) {
  struct Case {
    const char* text;
    char separator;
    int maximum;
    int result;
    std::vector<std::string> fields;
  };
  // An empty field in the middle counts ("a==b" gives three), but one at the end does not ("key="
  // gives one), and a line of blanks alone gives none.
  const Case cases[] = {
      {"usage = Text and display \r\n", '=', 3, 2, {"usage", "Text and display"}},
      {"TDF1=AB1234.TDF,1", '=', 3, 2, {"TDF1", "AB1234.TDF,1"}},
      {" AB1234.TDF , 2 ", ',', 2, -1, {"AB1234.TDF", "2"}},
      {"a==b", '=', 4, 3, {"a", "", "b"}},
      {"key", '=', 3, 1, {"key"}},
      {"key=", '=', 3, 1, {"key"}},
      {" \t\r\n", '=', 3, 0, {}},
      {"a=b=c=d", '=', 2, -1, {"a", "b"}},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // One slot more than the maximum leaves room for the closing null. The slots start as
    // non-null, so a terminator that splitFields fails to write shows up as a field too many.
    std::vector<char*> fields(std::size_t(c.maximum) + 1, reinterpret_cast<char*>(1));
    EXPECT_EQ(install::splitFields(text.data(), c.separator, c.maximum, fields.data()), c.result) << c.text;
    std::size_t n = 0;
    for (; n < fields.size() && fields[n]; ++n) {
      // This has to stop the test before the next line, which would otherwise read through the
      // filler pointer 1.
      ASSERT_LT(n, c.fields.size()) << c.text;
      EXPECT_EQ(fields[n], c.fields[n]) << c.text;
    }
    EXPECT_EQ(n, c.fields.size()) << c.text;
  }
}

// Names are compared byte by byte: "Bold" sorts before "Book" because 'l' is less than 'o', and a
// name that is the beginning of another sorts first. With signed characters 82h would be negative
// and land before 'Z'.
TEST(CompareDisplayNames, ComparesUnsignedBytes) {
  install::TypefaceRecord a{}, b{};
  auto compare = [&](const char* x, const char* y) {
    install::copyField(a.displayName, x);
    install::copyField(b.displayName, y);
    return install::compareDisplayNames(a, b);
  };
  EXPECT_EQ(compare("Face Bold", "Face Bold"), 0);
  EXPECT_LT(compare("Face Bold", "Face Book"), 0);
  EXPECT_LT(compare("Face", "Face Bold"), 0);
  EXPECT_GT(compare("\x82t", "Zeta"), 0);  // a byte above 7Fh sorts after the letters
  EXPECT_GT(compare("face", "Face"), 0) << "case is not folded";
}

class CatalogueTest : public InstallTest {
 protected:
  CatalogueTest() { startInstaller(); }
  // Writes the text as disk 1's catalogue and returns the reader's result. The table is allocated
  // anew on every call, since some tests read many catalogues in a row and count on no entry
  // carrying over.
  int readWith(const std::string& catalogue) {
    kftest::writeHostFile(disk(1) / "tfp.cfg", crlf(catalogue));
    install::allocateTypefaceTable(install::catalogueCapacity);
    return install::readCatalogue(install::catalogueCapacity);
  }
  std::string file(int i) const { return typefaceTable.records[std::size_t(i)].descriptionFile; }
};

// checkDiskNumber gives 0 for a match and 1 for another disk. A catalogue may hold several disk
// lines and they may follow other keys; here both 12 and 1 are accepted.
TEST_F(CatalogueTest, DiskLineIdentifiesTheDiskette) {
  kftest::writeHostFile(disk(1) / "tfp.cfg",
                        crlf("pkg=X\n disk=2/ indented\ndisk=12/ twelve\ndisk=1/ one\n"));
  EXPECT_EQ(install::checkDiskNumber(1), 0);
  EXPECT_EQ(install::checkDiskNumber(2), 1) << "a disk line that starts with a blank does not count";
  EXPECT_EQ(install::checkDiskNumber(12), 0);
  EXPECT_EQ(install::checkDiskNumber(3), 1);
}

TEST_F(CatalogueTest, DiskCheckWithoutCatalogueFails) {
  // Only the call itself matters. No tfp.cfg is written, so the check cannot open one and gives
  // -1, which differs from the 1 of a wrong diskette.
  disk(1);
  answer("MSG err_dkerr", {esc});
  EXPECT_EQ(install::checkDiskNumber(1), -1);
}

// Order follows the entry number, not the line: the outline of entry 3 is read first, yet entry 1
// takes record 0. Entry 2 is absent, so entry 3 moves down to record 1.
TEST_F(CatalogueTest, KeepsCompleteEntriesInCatalogueOrder) {
  EXPECT_EQ(readWith("disk=1/\npkg=P\nOLN3=QV003333.OLN,1\nTDF1=AB1111.TDF,1\nTDF3=AB3333.TDF,2\n"
                     "OLN1=QV001111.OLN,1\n"),
            0);
  ASSERT_EQ(typefaceTable.typefaceCount, 2);
  EXPECT_EQ(file(0), "AB1111.TDF");
  EXPECT_EQ(file(1), "AB3333.TDF");
  EXPECT_EQ(typefaceTable.records[1].descriptionDisk, 2);
  EXPECT_STREQ(typefaceTable.records[1].outlineFile, "QV003333.OLN");
  EXPECT_EQ(typefaceTable.records[2].descriptionFile[0], '\0') << "compaction leaves zeroed records behind";
}

// Entry 1 has no disk for its description and entry 2 gives disk 0 for its outline. Either is
// enough to drop the whole entry, so entry 3 becomes record 0.
TEST_F(CatalogueTest, DropsEntriesWithoutDisk) {
  EXPECT_EQ(readWith("pkg=P\nTDF1=AB1111.TDF\nOLN1=QV001111.OLN,1\nTDF2=AB2222.TDF,1\nOLN2=QV002222.OLN,0\n"
                     "TDF3=AB3333.TDF,1\nOLN3=QV003333.OLN,1\n"),
            0);
  ASSERT_EQ(typefaceTable.typefaceCount, 1);
  EXPECT_EQ(file(0), "AB3333.TDF");
}

TEST_F(CatalogueTest, PackageNameKeepsTenCharacters) {
  EXPECT_EQ(readWith("pkg = ABCDEFGHIJKL \nTDF1=A.TDF,1\nOLN1=A.OLN,1\n"), 0);
  EXPECT_STREQ(typefaceTable.packageName, "ABCDEFGHIJ");
}

TEST_F(CatalogueTest, NoPackageOrNoCompleteEntryIsRefused) {
  EXPECT_EQ(readWith("disk=1/\nTDF1=A.TDF,1\nOLN1=A.OLN,1\n"), -20);
  EXPECT_EQ(readWith("pkg=P\nTDF1=A.TDF,1\n"), -20);
  EXPECT_EQ(readWith("pkg=P\n"), -20);
  EXPECT_EQ(readWith("pkg=P\ntdf1=A.TDF,1\noln1=A.OLN,1\n"), -20) << "line starts are compared with case";
}

// 65537 is 1 modulo 65536, so a number cut to 16 bits would wrongly pass as entry 1. For entry 50,
// disk 258 is stored as 258 - 256 = 2, replacing the 1 that came from 257.
TEST_F(CatalogueTest, EntryNumbersAndDisksAsTheCatalogueWritesThem) {
  EXPECT_EQ(readWith("pkg=P\nTDF0=Z.TDF,1\nOLN0=Z.OLN,1\nTDF51=Y.TDF,1\nOLN51=Y.OLN,1\n"
                     "TDF65537=X.TDF,1\nOLN65537=X.OLN,1\n"
                     "TDF \t50=B.TDF,257\nOLN50=B.OLN,1\nTDF50=C.TDF,258\n"),
            0);
  ASSERT_EQ(typefaceTable.typefaceCount, 1) << "entries outside 1..50 are ignored";
  EXPECT_EQ(file(0), "C.TDF") << "a later line for the same entry wins";
  EXPECT_EQ(typefaceTable.records[0].descriptionDisk, 2) << "disk numbers are kept modulo 256";
}

// Names build paths on the diskette and in the destination; anything but a bare 8.3 name is dropped.
TEST_F(CatalogueTest, NamesThatAreNotPlainFileNamesAreDropped) {
  const char* refused[] = {"..\\X.TDF", "C:\\X.TDF", "C:X.TDF", "\\X.TDF",         "SUB/X.TDF",
                           "..",        "*.TDF",     "X?.TDF",  "TOOLONGNAME.TDF", "X.TDFX",
                           "X.Y.Z",     ".TDF",      "A B.TDF"};
  // The bad name is tried once as description and once as outline, with a valid partner, so the
  // refusal can only come from that name.
  for (const char* name : refused) {
    EXPECT_EQ(readWith(std::string("pkg=P\nTDF1=") + name + ",1\nOLN1=QV001111.OLN,1\n"), -20) << name;
    EXPECT_EQ(readWith(std::string("pkg=P\nTDF1=AB1111.TDF,1\nOLN1=") + name + ",1\n"), -20) << name;
  }
  // These sit on the limits: eight characters plus three, a name without extension, lower case and
  // permitted punctuation.
  const char* accepted[] = {"AB1111.TDF", "ab1111.tdf", "X", "12345678.123", "A_B-C~1.$$$"};
  for (const char* name : accepted)
    EXPECT_EQ(readWith(std::string("pkg=P\nTDF1=") + name + ",1\nOLN1=QV001111.OLN,1\n"), 0) << name;
}

TEST_F(CatalogueTest, LongLinesAreReadInPieces) {
  // The 99-character piece ends inside the comment; its rest starts with "TDF1=" and counts as a line.
  std::string comment = "; " + std::string(97, 'x');
  // The split must fall exactly here. A piece one character longer would leave "DF1=", a shorter
  // one "xTDF1=", and the entry would stay incomplete and be refused with -20.
  EXPECT_EQ(readWith("pkg=P\n" + comment + "TDF1=A.TDF,1\nOLN1=A.OLN,1\n"), 0);
  EXPECT_EQ(file(0), "A.TDF");
}

TEST_F(CatalogueTest, ReadsDescriptionKeys) {
  install::allocateTypefaceTable(3);
  kftest::writeHostFile(
      disk(1) / "A.TDF",
      crlf("msshortface=Short\nmsface=Long Face\nfontform = Bold \nimage=Img\nusage = for text \n"
           "compatible=Other=ignored\ntarnfamily=12\n"));
  EXPECT_EQ(install::readDescription(1, "A:\\A.TDF"), 0);
  const install::TypefaceRecord& r = typefaceTable.records[1];
  EXPECT_STREQ(r.shortFaceName, "Short");
  EXPECT_STREQ(r.faceName, "Long Face");
  EXPECT_STREQ(r.fontForm, "Bold");
  EXPECT_STREQ(r.imageText, "Img");
  EXPECT_STREQ(r.usageText, "for text");
  EXPECT_STREQ(r.compatibleFace, "Other") << "every '=' separates fields";
}

// A description without a short face name is still complete (0); one without a compatible face or
// without the long face name is not (1).
TEST_F(CatalogueTest, DescriptionCompleteness) {
  install::allocateTypefaceTable(2);
  const std::string full = "msface=F\nfontform=B\nimage=I\nusage=U\n";
  kftest::writeHostFile(disk(1) / "NOSHORT.TDF", crlf(full + "compatible=C\n"));
  kftest::writeHostFile(disk(1) / "NOCOMPAT.TDF", crlf("msshortface=S\n" + full));
  kftest::writeHostFile(disk(1) / "SHORT.TDF",
                        crlf("msshortface=Only\nfontform=B\nimage=I\nusage=U\ncompatible=C\n"));
  EXPECT_EQ(install::readDescription(0, "A:\\NOSHORT.TDF"), 0);
  EXPECT_EQ(install::readDescription(1, "A:\\NOCOMPAT.TDF"), 1);
  // Record 0 still holds the face "F" from NOSHORT.TDF; the new table makes the empty name checked
  // below meaningful.
  install::allocateTypefaceTable(1);
  EXPECT_EQ(install::readDescription(0, "A:\\SHORT.TDF"), 1)
      << "\"msshortface\" is never taken for \"msface=\"";
  EXPECT_STREQ(typefaceTable.records[0].faceName, "");
}

TEST_F(CatalogueTest, DescriptionValuesAreCutToTheirFields) {
  install::allocateTypefaceTable(1);
  kftest::writeHostFile(disk(1) / "A.TDF",
                        crlf("msface=" + std::string(40, 'f') + "\nfontform=" + std::string(20, 'o') +
                             "\nusage=" + std::string(40, 'u') + "\n"));
  // The result is not checked because the file lacks other keys; values that are present are
  // stored all the same.
  install::readDescription(0, "A:\\A.TDF");
  EXPECT_EQ(std::string(typefaceTable.records[0].faceName), std::string(30, 'f'));
  EXPECT_EQ(std::string(typefaceTable.records[0].fontForm), std::string(14, 'o'));
  EXPECT_EQ(std::string(typefaceTable.records[0].usageText), std::string(32, 'u'));
  // The longest display name is 30 + 1 + 14 = 45 characters and must fit uncut.
  install::setDisplayName(typefaceTable.records[0]);
  EXPECT_EQ(std::string(typefaceTable.records[0].displayName),
            std::string(30, 'f') + " " + std::string(14, 'o'));
}

// The missing file brings two boxes, one after the other, and the action counts as not completed.
TEST_F(CatalogueTest, UnreadableDescriptionAbandonsTheAction) {
  install::allocateTypefaceTable(1);
  disk(1);
  answer("MSG err_dkerr", {esc});
  answer("MSG err_abort", {esc});
  EXPECT_FALSE(runAction([] { EXPECT_EQ(install::readDescription(0, "A:\\MISSING.TDF"), -20); }));
}

// Number 1001 with 11 fits both the first line and F11, and the earlier line decides. 4242 has no
// line of its own, so F11 gives 3011; with 12 nothing fits and the result is 0.
TEST_F(CatalogueTest, ConvertsThroughTheScriptTable) {
  // The test script's table: 1001,2001 / F11,3011 / 1001,9999.
  EXPECT_EQ(install::convertTypefaceNumber(1001, 0), 2001);
  EXPECT_EQ(install::convertTypefaceNumber(1001, 11), 2001) << "the first matching entry wins";
  EXPECT_EQ(install::convertTypefaceNumber(4242, 11), 3011);
  EXPECT_EQ(install::convertTypefaceNumber(4242, 12), 0);
}

// The constructor starts no installer here, because the tests start it themselves with a script
// holding their own table.
class ConversionTableTest : public InstallTest {};

TEST_F(ConversionTableTest, MalformedOrMissingTableIsAScriptFault) {
  // In turn: a wrong separator, a target that is no number, a blank before the comma, and a script
  // without a tf_convert block.
  const char* broken[] = {"&&tf_convert {\n1001;2001\n}\n", "&&tf_convert {\n1001,x\n}\n",
                          "&&tf_convert {\n1001 ,2\n}\n", "&&other {\n1001,1\n}\n"};
  for (const char* table : broken) {
    startInstaller(table);
    answer("KFINSTAL.SCR is corrupted", {esc});
    EXPECT_THROW(install::convertTypefaceNumber(1001, 0), screen::QuitRequest) << table;
  }
}

// Unlike a malformed line, an early end is no script fault: 1002 is simply not found and gives 0.
TEST_F(ConversionTableTest, TableEndsAtTheFirstOtherLine) {
  startInstaller("&&tf_convert {\n 1001,5\n1002,6\n}\n");
  EXPECT_EQ(install::convertTypefaceNumber(1002, 0), 0) << "a line starting with a blank ends the table";
}

}  // namespace
}  // namespace installtest
