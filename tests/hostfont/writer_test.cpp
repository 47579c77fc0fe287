// The host font file's bytes: header, name, code page block, slots and the outline copy, built by
// action 8 from forged outline fonts.
#include "hostfont/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "binary/binary.h"
#include "dosfile/guard.h"
#include "hostfont/code_table.h"
#include "hostfont/host_format.h"
#include "hostfont/hostfont.h"
#include "hostfont/hostfont_fixture.h"
#include "install/catalogue.h"
#include "install/selection.h"
#include "forge/outline_forge.h"
#include "support/screen_text.h"

namespace hostfonttest {
namespace {

namespace format = hostfont::format;

// "Short 1234" and its NUL after the header, then the 799-byte code page block.
constexpr std::size_t pageBlock = 79 + 11;
// 90 + 799 = 889, where slot 0 starts.
constexpr std::size_t records = pageBlock + 799;
// The block starts with 5 bytes and two 12-byte page records, so page 1's slot table is at 5 + 24
// = 29.
constexpr std::size_t page1Table = pageBlock + 29;
// Page 1 covers 07h to FEh, 248 codes of two bytes: 29 + 496 = 525. Page 2's 137 entries then end
// the block at 525 + 274 = 799.
constexpr std::size_t page2Table = pageBlock + 525;

// A slot is seven 16-bit words, 14 bytes; slot 33, the letter A, is at 889 + 462 = 1351.
std::size_t slotAt(int slot) {
  return records + 14 * static_cast<std::size_t>(slot);
}

// The words in order: set width, left edge, bottom edge, box width, box height, the character's
// index in the font, and a last word that is 0 throughout these tests.
std::vector<std::int16_t> slotWords(const std::string& file, int slot) {
  std::vector<std::int16_t> words;
  for (int k = 0; k < 7; ++k) words.push_back(binary::Reader(file).signedWord(slotAt(slot) + 2 * k));
  return words;
}

// `code` is the low byte of the host code and must lie in 07h to FEh, the range the table covers;
// code 0114h is asked for as 14h.
std::uint16_t page1Entry(const std::string& file, unsigned code) {
  return binary::Reader(file).word(page1Table + 2 * (code - 0x07));
}
// Page 2's table starts at 6Bh, so `code` must lie in 6Bh to F3h.
std::uint16_t page2Entry(const std::string& file, unsigned code) {
  return binary::Reader(file).word(page2Table + 2 * (code - 0x6B));
}

// Forty characters without a host code, then the ones the layout test looks at.
std::vector<Glyph> sampleGlyphs() {
  std::vector<Glyph> glyphs;
  // These move "A" to index 40, so that its index cannot be confused with its slot, 33, and they
  // show that a character without a host code gets no slot.
  for (int i = 0; i < 40; ++i)
    glyphs.push_back({static_cast<std::uint16_t>(9000 + i), 300, 10, 10, 200, 300});
  glyphs.push_back({65, 500, 10, 0, 490, 760});      // 40: "A", the highest top
  glyphs.push_back({72, 750, 20, -10, 680, 720});    // 41: "H", the base line
  glyphs.push_back({120, 500, 15, 0, 485, 520});     // 42: "x"
  glyphs.push_back({88, 625, 5, 0, 620, 700});       // 43: "X"
  glyphs.push_back({442, 375, 30, -50, 370, 600});   // 44: two page 1 codes
  glyphs.push_back({501, 625, 40, 100, 560, 650});   // 45: page 0 code 7Fh and page 2 code A7h
  glyphs.push_back({144, 500, 50, 0, 400, 500});     // 46: two page 1 codes
  glyphs.push_back({103, 520, 25, -210, 495, 530});  // 47: "g", the lowest bottom
  glyphs.push_back({66, -500, -480, 0, -20, 700});   // 48: "B", a negative set width
  return glyphs;
}

// Pokes: style byte 1, a word at 328 below -256, a byte at 265 with high nibble 9, -200 at 350.
constexpr const char* samplePokes =
    "poke 22 2 0x1234\npoke 264 1 1\npoke 265 1 0x93\npoke 328 2 0xFED4\npoke 350 2 0xFF38\n";

class WriterTest : public HostFontTest {
 protected:
  WriterTest() { startInstaller(); }
};

// Checks each field against a value worked out from the sample glyphs and pokes, so changing
// either of them means changing the table below. Cap height, for example, is H's 720 - (-10) =
// 730, and the ascent is A's top 760 measured from H's base line, 770.
TEST_F(WriterTest, HeaderNameAndCodePageBlockHoldTheirFields) {
  const std::string font = forgeFont(fontDescription(sampleGlyphs(), samplePokes));
  const std::string file = buildOne(font);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.substr(0, 10), "ORVEX FONT");
  struct Field {
    int offset;
    int value;
    const char* name;
  };
  const Field fields[] = {
      {10, 1, "format"},
      {12, 1, "version"},
      {14, 79, "header size"},
      {16, 3, "kind"},
      {18, 0, "face number"},
      {20, 79, "name position"},
      {22, 0, "word 22"},
      {24, 2, "style flags of byte 1"},
      {26, 3, "shape flags"},
      {29, 0x1234, "outline word 22"},
      {31, 0, "word 31"},
      {33, 0, "word 33"},
      {35, 1000, "resolution"},
      {37, 1000, "length units"},
      {39, -10, "base line"},
      {41, 730, "cap height"},
      {43, 520, "x height"},
      {45, 770, "ascent: A's top above H's base"},
      {47, 200, "descent: g's bottom below H's base"},
      {49, 200, "|word 350|"},
      {51, 625, "width of X"},
      {57, 14, "slot size"},
  };
  // Both sides are compared as signed 16-bit words, which lets one table hold the negative base
  // line beside plain counts and positions.
  for (const Field& f : fields)
    EXPECT_EQ(binary::Reader(file).signedWord(f.offset), static_cast<std::int16_t>(f.value)) << f.name;
  // A single byte, after which the words of the header stand at odd offsets.
  EXPECT_EQ(static_cast<std::uint8_t>(file[28]), 4);
  EXPECT_EQ(binary::Reader(file).longWord(53), pageBlock);
  EXPECT_EQ(binary::Reader(file).longWord(59), records);
  EXPECT_EQ(file.substr(67, 12), std::string(12, '\0'));
  // The length 11 takes in the NUL, which a plain literal would leave out of the comparison.
  EXPECT_EQ(file.substr(79, 11), std::string("Short 1234", 11));

  // The lengths are given because the bytes contain NULs, at which a string made from the bare
  // literal would end.
  const std::string lead{"\x02\x05\x00\x00\x0C", 5};
  EXPECT_EQ(file.substr(pageBlock, 5), lead);
  // Page 1, codes 07h to FEh, default slot 0, slot table at 1Dh = 29 from the start of the block;
  // the next record has page 2, 6Bh to F3h and 020Dh = 525. Numbers are stored low byte first.
  const std::string page1{"\x01\x01\x07\x00\xFE\x00\x00\x00\x1D\x00\x00\x00", 12};
  const std::string page2{"\x02\x01\x6B\x00\xF3\x00\x00\x00\x0D\x02\x00\x00", 12};
  EXPECT_EQ(file.substr(pageBlock + 5, 12), page1);
  EXPECT_EQ(file.substr(pageBlock + 17, 12), page2);
}

TEST_F(WriterTest, CharactersFillTheirSlotsAndTheSlotTables) {
  std::vector<Glyph> glyphs = sampleGlyphs();
  // "C" is described by hand because glyphDescription can only make well-formed boxes.
  const std::string font = forgeFont(fontDescription(glyphs) +
                                     // 49: "C", whose box the processor refuses
                                     "char\n id 67\n width 500\n x 100\n point3 v:5 =\nend\n");
  const std::string file = buildOne(font);
  ASSERT_FALSE(file.empty());
  using Words = std::vector<std::int16_t>;
  // The slot stores the box as a corner and a size: from 10 to 490 is a width of 480, from 0 to
  // 760 a height of 760.
  EXPECT_EQ(slotWords(file, 0x41 - 32), (Words{500, 10, 0, 480, 760, 40, 0})) << "A at index 40";
  EXPECT_EQ(slotWords(file, 0x42 - 32), (Words{-499, -480, 0, 460, 700, 48, 0}))
      << "B: a negative set width comes from the processor one 65536th em short";
  EXPECT_EQ(slotWords(file, 0x48 - 32), (Words{750, 20, -10, 660, 730, 41, 0})) << "H";
  // 501 also has the code 02A7h, but its page 0 code decides the slot: 7Fh - 20h = 95. Page 2's
  // entry then points back to that slot.
  EXPECT_EQ(slotWords(file, 95), (Words{625, 40, 100, 520, 550, 45, 0})) << "501 through its page 0 code 7Fh";
  // An identity without a page 0 code gets one slot after the 96 of page 0, and its two page 1
  // codes share it.
  EXPECT_EQ(slotWords(file, 96), (Words{375, 30, -50, 340, 650, 44, 0})) << "442: the first extra slot";
  EXPECT_EQ(slotWords(file, 97), (Words{500, 50, 0, 350, 500, 46, 0})) << "144: the next one";
  EXPECT_EQ(slotWords(file, 0x43 - 32), Words(7, 0)) << "a refused character gets no slot";
  EXPECT_EQ(slotWords(file, 0), Words(7, 0)) << "no space in the font";

  EXPECT_EQ(page1Entry(file, 0x14), 96);
  EXPECT_EQ(page1Entry(file, 0xF4), 96);
  EXPECT_EQ(page1Entry(file, 0x15), 97);
  EXPECT_EQ(page1Entry(file, 0xF5), 97);
  EXPECT_EQ(page2Entry(file, 0xA7), 95);
  // Entries with 0 mean the default slot. The five others are the two codes each of 442 and 144 in
  // page 1 and the one of 501 in page 2.
  int pointing = 0;
  for (unsigned code = 0x07; code <= 0xFE; ++code) pointing += page1Entry(file, code) != 0;
  for (unsigned code = 0x6B; code <= 0xF3; ++code) pointing += page2Entry(file, code) != 0;
  EXPECT_EQ(pointing, 5) << "every other entry keeps the default slot";

  // The slots end after the highest one filled, and the outline font follows unchanged.
  const std::uint32_t outlineData = binary::Reader(file).longWord(63);
  // Slots 0 to 97 are written, so the copy starts at 889 + 98 * 14 = 2261.
  EXPECT_EQ(outlineData, slotAt(98));
  EXPECT_EQ(outlineData, file.size() - font.size());
  EXPECT_EQ(file.substr(outlineData), font);
  // In order: A, B, H, X, g, x, then 501, 442 and 144. Slot 35 is missing from the list, so the
  // refused "C" is checked to be all zero with the rest.
  constexpr int filled[] = {33, 34, 40, 56, 71, 88, 95, 96, 97};
  for (int slot = 0; slot < 98; ++slot) {
    if (std::find(std::begin(filled), std::end(filled), slot) == std::end(filled)) {
      EXPECT_EQ(slotWords(file, slot), Words(7, 0)) << "slot " << slot;
    }
  }
}

TEST_F(WriterTest, HalfAnEmEitherWayIsFiveHundred) {
  // At 43692 units per em these widths are exactly +32768 and -32768 65536ths of an em.
  const std::string file = buildOne(forgeFont(fontDescription(
      {{65, 21846, 0, 0, 100, 100}, {66, -21847, 0, 0, 100, 100}}, "metric-resolution 43692\n")));
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(binary::Reader(file).signedWord(slotAt(0x41 - 32)), 500);
  EXPECT_EQ(binary::Reader(file).signedWord(slotAt(0x42 - 32)), -500);
}

// The fixture's conversion table maps typeface number 1234 to 2001 and family 77 to 3077. Typeface
// 1234 still gets 0 without a family line, so its entry is looked up only when such a line exists.
TEST_F(WriterTest, FaceNumberComesFromTheLastFamilyLineThroughTheConversionTable) {
  struct Case {
    const char* number;
    std::string lines;
    int faceNumber;
    const char* why;
  };
  // In the case with 79 x's the rest of the line counts as a new line, so "tarnfamily=12" is found
  // at its start. In the last case the text has no newline, and the file ends within the family
  // line.
  const Case cases[] = {
      {"1234", "", 0, "no family line"},
      {"1234", "tarnfamily=77\n", 2001, "the typeface number's entry comes first"},
      {"5555", "tarnfamily=77\n", 3077, "the family's entry"},
      {"5555", "tarnfamily= \t12\n", 12, "no entry: the family number itself"},
      {"5555", "tarnfamily=\n", 0, "no digits"},
      {"5555", "tarnfamily=12\ntarnfamily=77\n", 3077, "the last line wins"},
      {"5555", "tarnfamily=77\ntarnfamily=12\n", 12, "the last line wins"},
      {"5555", "TarnFamily=77\n", 0, "the key's case counts"},
      {"5555", std::string(79, 'x') + "tarnfamily=12\n", 12, "a line ends after 79 bytes"},
      {"5555", "tarnfamily=12", 0, "a last line without its end is not examined"},
  };
  const std::string font = forgeFont(fontDescription({{65, 500, 0, 0, 100, 100}}));
  for (const Case& c : cases) {
    const std::string file = buildOne(font, c.lines, c.number);
    ASSERT_FALSE(file.empty()) << c.why;
    EXPECT_EQ(binary::Reader(file).word(18), c.faceNumber) << c.why;
  }
}

// The resolution is still read from the font's header, while whatever is measured on characters
// stays 0. The slot and outline positions are equal, which means that no slot was written.
TEST_F(WriterTest, ARejectedFontGetsNoSlotsButEverythingElse) {
  // LF CR where the header wants CR LF.
  const std::string font = forgeFont(fontDescription({{72, 500, 0, 0, 600, 700}}, "poke 4 2 0x0A0D\n"));
  const std::string file = buildOne(font);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.substr(0, 10), "ORVEX FONT");
  EXPECT_EQ(binary::Reader(file).word(35), 1000);
  EXPECT_EQ(binary::Reader(file).signedWord(41), 0) << "no cap height without characters";
  EXPECT_EQ(binary::Reader(file).longWord(59), records);
  EXPECT_EQ(binary::Reader(file).longWord(63), records);
  EXPECT_EQ(file.substr(records), font);
}

TEST_F(WriterTest, CharactersReadOnDemandGiveTheSameFile) {
  const std::string glyphs = fontDescription(sampleGlyphs());
  // The first forging is only for the layout: a load size that ends where the characters begin
  // leaves them to be read from the file one by one.
  outline::ForgeLayout layout;
  outline::forgeOutlineFont(glyphs, &layout);
  const std::string loaded = buildOne(forgeFont(glyphs));
  const std::string onDemand =
      buildOne(forgeFont("load-size " + std::to_string(layout.charactersOffset) + "\n" + glyphs));
  ASSERT_FALSE(loaded.empty());
  ASSERT_FALSE(onDemand.empty());
  const std::uint32_t outlineData = binary::Reader(loaded).longWord(63);
  // Compares only what comes before the copy, since the two outline fonts themselves differ in
  // their load size field.
  EXPECT_EQ(onDemand.substr(0, outlineData), loaded.substr(0, outlineData));
}

// The load size again keeps the character out of memory, so it has to pass through the 4-byte
// buffer, which cannot hold it. As it is the font's only character, the outline copy follows the
// code page block directly.
TEST_F(WriterTest, ACharacterLongerThanTheCharacterBufferIsRefused) {
  const std::string glyphs = fontDescription({{65, 500, 0, 0, 100, 100}});
  outline::ForgeLayout layout;
  outline::forgeOutlineFont(glyphs, &layout);
  const std::string file = buildOne(
      forgeFont("buffer-size 4\nload-size " + std::to_string(layout.charactersOffset) + "\n" + glyphs));
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(binary::Reader(file).longWord(63), records) << "no slot, and the file is still complete";
}

// The first 4096-byte block of the copy has its load size (32-bit at 12) and character buffer size
// (16-bit at 16) rounded up to a multiple of 256 when their lowest byte is above 7Fh.
TEST_F(WriterTest, TheCopyRoundsTheTwoBufferSizesOfAFullFirstBlock) {
  struct Case {
    std::size_t size;
    std::uint32_t loadSize;
    std::uint16_t bufferSize;
    std::uint32_t copiedLoadSize;
    std::uint16_t copiedBufferSize;
  };
  // 9A80h ends in 80h and goes up to 9B00h, while 9A7Fh stays. FFFFFFh carries into the top byte,
  // so the sum needs all 32 bits. 4096 is the smallest size that counts as a full block, and 4095
  // just misses it.
  const Case cases[] = {
      {5000, 0x00009A80, 0x01FF, 0x00009B00, 0x0200},
      {5000, 0x00009A7F, 0x0180, 0x00009A7F, 0x0200},
      {4096, 0x00FFFFFF, 0x0100, 0x01000000, 0x0100},
      {9000, 0x00000080, 0x007F, 0x00000100, 0x007F},
      {4095, 0x00009A80, 0x01FF, 0x00009A80, 0x01FF},  // a short font goes across unchanged
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::string source(c.size, '\0');
    // Bytes repeat every 256 apart from the k / 256 term, which shifts each stretch, so a block
    // that is repeated, lost or out of place in the copy shows up.
    for (std::size_t k = 0; k < c.size; ++k) source[k] = static_cast<char>(k * 7 + k / 256);
    const auto putBig = [](std::string& bytes, std::size_t at, std::uint32_t value, int width) {
      // Writes the highest byte first, as the outline font keeps its numbers: 9A80h in four bytes
      // is 00 00 9A 80.
      for (int k = 0; k < width; ++k) bytes[at + k] = static_cast<char>(value >> (8 * (width - 1 - k)));
    };
    std::string expected = source;
    // An empty source has no header fields, and writing them would run past the end of the string.
    if (c.size > 0) {
      putBig(source, 12, c.loadSize, 4);
      putBig(source, 16, c.bufferSize, 2);
      putBig(expected, 12, c.copiedLoadSize, 4);
      putBig(expected, 16, c.copiedBufferSize, 2);
    }
    kftest::writeHostFile(tempDrive('C') / "SOURCE.OLN", source);
    // The four bytes already there must survive in front of the copy. They also make positions in
    // the source and the target differ, so the rounding has to go by the source's offsets 12 and
    // 16.
    kftest::writeHostFile(tempDrive('C') / "TARGET.OXF", "HEAD");
    dosfile::StreamPtr in, out;
    ASSERT_EQ(dosfile::guardedOpen("C:\\SOURCE.OLN", dosfile::openFlags::read, in), 0);
    ASSERT_EQ(
        dosfile::guardedOpen("C:\\TARGET.OXF", dosfile::openFlags::read | dosfile::openFlags::update, out),
        0);
    hostfont::appendOutlineFont(*in, *out);
    // The target is closed, and the close checked, before it is read back, so that bytes still
    // held by the stream are in the file.
    ASSERT_EQ(dosfile::guardedClose(out), 0);
    dosfile::guardedClose(in);
    EXPECT_EQ(kftest::readHostFile(tempDrive('C') / "TARGET.OXF"), "HEAD" + expected) << "size " << c.size;
  }
}

}  // namespace
}  // namespace hostfonttest
