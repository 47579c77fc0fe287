// The host code table's shape, and oxfdump on a host font file the writer built.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "hostfont/code_table.h"
#include "hostfont/hostfont_fixture.h"
#include "support/needs.h"

namespace hostfonttest {
namespace {

namespace fs = std::filesystem;

// Groups the codes by identity and keeps the groups with more than one, so a new double in the
// table fails the test just as a lost one does.
TEST(HostCodeTable, FiveIdentitiesHaveTwoCodesAndThePageZeroCodesAreTheirOwnIdentity) {
  std::map<unsigned, std::vector<unsigned>> codesOf;
  for (const hostfont::HostCode& entry : hostfont::hostCodeTable)
    codesOf[entry.characterId].push_back(entry.code);
  std::map<unsigned, std::vector<unsigned>> twice;
  for (const auto& [id, codes] : codesOf)
    if (codes.size() > 1) twice[id] = codes;
  // Codes are listed in table order. 501 has one code in page 0 and one in page 2, 534 one each in
  // pages 1 and 2, and the other three have both in page 1.
  const std::map<unsigned, std::vector<unsigned>> expected = {
      {501, {0x007F, 0x02A7}}, {442, {0x0114, 0x01F4}}, {144, {0x0115, 0x01F5}},
      {169, {0x0130, 0x01F9}}, {534, {0x01E6, 0x02E6}},
  };
  EXPECT_EQ(twice, expected);
  // Entry code - 20h must belong to the code itself: 41h stands at 33. The 95 codes from 20h to
  // 7Eh fill entries 0 to 94, so 7Fh comes at 95.
  for (unsigned code = 0x20; code <= 0x7E; ++code) EXPECT_EQ(hostfont::hostCodeTable[code - 0x20].code, code);
  for (unsigned code = 0x20; code <= 0x7E; ++code)
    EXPECT_EQ(hostfont::hostCodeTable[code - 0x20].characterId, code);
  EXPECT_EQ(hostfont::hostCodeTable[95].code, 0x007F) << "page 0's last code follows them";
}

// The index must give what a search of the table from the top gives, for every identity number.
TEST(HostCodeTable, TheIndexGivesEachIdentitysEntriesInTableOrder) {
  std::map<unsigned, std::vector<unsigned>> searched;
  for (unsigned position = 0; position < std::size(hostfont::hostCodeTable); ++position)
    searched[hostfont::hostCodeTable[position].characterId].push_back(position);
  // The counter is wider than 16 bits on purpose: a 16-bit one would wrap to 0 after FFFFh and the
  // loop would never end.
  for (unsigned id = 0; id <= 0xFFFF; ++id) {
    const std::span<const std::uint16_t> indexed = hostfont::hostCodesOf(static_cast<std::uint16_t>(id));
    const auto found = searched.find(id);
    // An identity without a host code must give an empty span; find is used so that asking does
    // not add it to the map.
    const std::vector<unsigned> expected = found == searched.end() ? std::vector<unsigned>{} : found->second;
    ASSERT_EQ(std::vector<unsigned>(indexed.begin(), indexed.end()), expected) << "identity " << id;
  }
}

// oxfdump of the same build tree: <build>/tools/oxfdump/oxfdump beside <build>/tests/.
fs::path builtOxfdump() {
  // KF_OXFDUMP, when set, names the program to run in place of the one in the build tree.
  if (const char* given = std::getenv("KF_OXFDUMP")) return given;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "oxfdump" / "oxfdump";
}

// Returns what the command printed. `status` is the wait status from pclose, 0 for a normal exit
// with 0, and keeps the caller's value when the pipe cannot be opened, hence the -1 it starts
// with.
std::string run(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  status = pclose(pipe);
  return out;
}

class OxfdumpTest : public HostFontTest {
 protected:
  OxfdumpTest() { startInstaller(); }
};

TEST_F(OxfdumpTest, PrintsFieldsPagesAndWrittenSlots) {
  const fs::path oxfdump = builtOxfdump();
  KF_NEEDS(fs::exists(oxfdump), "needs " << oxfdump);
  // The expected lines follow from these three boxes. H gives the cap height 720 + 10 = 730 and
  // takes slot 48h - 20h = 40; 501 takes slot 95 through 7Fh; 442 has no page 0 code and gets slot
  // 96, the first extra one. Slots 0 to 96 are 97, less three filled leaves 94 empty.
  const std::string file = buildOne(forgeFont(fontDescription(
      {{72, 750, 20, -10, 680, 720}, {442, 375, 30, -50, 370, 600}, {501, 625, 40, 100, 560, 650}})));
  ASSERT_FALSE(file.empty());
  int status = -1;
  const std::string path = (fonts() / "QV001234.OXF").string();
  const std::string dump = run(oxfdump.string() + " " + path, status);
  EXPECT_EQ(status, 0);
  for (const char* line : {
           "  cap height           730\n",
           "  base line            -10\n",
           "  record table at      889\n",
           "page record 1: page 1, byte 1, codes 07h to FEh, default slot 0, slot table at +29\n",
           "  0114h -> slot 96\n",
           "  01F4h -> slot 96\n",
           "  02A7h -> slot 95\n",
           "  slot  40 width    750 x     20 y    -10 w    660 h    730 index     0 word 0 codes 0048h\n",
           "  slot  95 width    625 x     40 y    100 w    520 h    550 index     2 word 0 codes 007Fh "
           "02A7h\n",
           "  94 empty slots\n",
       })
    EXPECT_NE(dump.find(line), std::string::npos) << line << "in:\n" << dump;
  EXPECT_EQ(run(oxfdump.string() + " " + path, status), dump) << "the same file prints the same";

  // 100 bytes hold the 79-byte header and the 11-byte name but end ten bytes into the code page
  // block.
  kftest::writeHostFile(fonts() / "CUT.OXF", file.substr(0, 100));
  run(oxfdump.string() + " " + (fonts() / "CUT.OXF").string() + " 2>/dev/null", status);
  EXPECT_NE(status, 0) << "a file cut short is reported";
}

}  // namespace
}  // namespace hostfonttest
