// The drawing file format on memory: header check, comment reading and formatting, table conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "binary/binary.h"
#include "install/drawing_comment.h"
#include "install/drawing_file.h"
#include "forge/drawing_forge.h"

namespace install {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a text description into the bytes of a drawing. The tests then cut or convert these bytes
// through a MemoryDrawingFile, which works on the caller's vector, so that vector must outlive the
// file object.
Bytes forge(const std::string& description) {
  DrawingDescription drawing;
  std::string error;
  EXPECT_TRUE(parseDrawingDescription(description, drawing, error)) << error << "\n" << description;
  return buildDrawing(drawing);
}

// Runs formatComment on a slot filled with 'X', so that bytes it did not write cannot pass for a
// terminator. strnlen keeps the read inside the slot even if no NUL was written.
std::string formatted(std::string_view text, std::size_t slotSize = commentSlotSize) {
  std::vector<char> slot(slotSize, 'X');
  formatComment(text, slot.data(), slot.size(), commentWidth);
  return std::string(slot.data(), strnlen(slot.data(), slot.size()));
}

// --- formatComment ---------------------------------------------------------------------------------

struct CommentCase {
  // A std::string rather than a C string, because one case carries a NUL in the middle of its
  // text.
  std::string text;
  // The whole slot up to its NUL, with the brace lines that enclose the wrapped text.
  std::string block;
};

// Lines hold up to 32 characters. "Ground floor plan of the east" is 29 long and "wing," would
// make it 35, so that word moves down; 32 letters fill a line exactly and push "c" to the next.
// When a word of 40 letters starts the text, its last 8 letters are dropped, not carried over.
// Blanks, tabs, line ends and commas all separate words, and a comma stays only when it directly
// follows one.
TEST(FormatComment, WrapsWordsAsTheListShowsThem) {
  const std::string a40(40, 'a');
  const std::vector<CommentCase> cases = {
      {"three short words", "{\r\nthree short words\r\n}\r\n"},
      {"", "{\r\n- This DRAW file did not have\r\na comment saved with it -\r\n}\r\n"},
      {" \t,\r\n ", "{\r\n- This DRAW file did not have\r\na comment saved with it -\r\n}\r\n"},
      {"north , south", "{\r\nnorth south\r\n}\r\n"},  // a lone comma disappears
      {"red,green, blue", "{\r\nred, green, blue\r\n}\r\n"},
      {"line one\r\nline\ttwo  ", "{\r\nline one line two\r\n}\r\n"},
      {"Ground floor plan of the east wing, revised",
       "{\r\nGround floor plan of the east\r\nwing, revised\r\n}\r\n"},
      {std::string(32, 'b') + " c", "{\r\n" + std::string(32, 'b') + "\r\nc\r\n}\r\n"},
      // Cut only where the long word starts a line; after another word it moves down whole.
      {a40, "{\r\n" + std::string(32, 'a') + "\r\n\r\n}\r\n"},
      {a40 + " z", "{\r\n" + std::string(32, 'a') + "\r\nz\r\n}\r\n"},
      {"x " + a40, "{\r\nx\r\n" + a40 + "\r\n}\r\n"},
      {std::string("ab\0cd", 5), "{\r\nab\r\n}\r\n"},
  };
  for (const CommentCase& c : cases) {
    // PrintToString escapes tabs, line ends and the NUL, so that a failing case can be recognised.
    EXPECT_EQ(formatted(c.text), c.block) << testing::PrintToString(c.text);
  }
}

TEST(FormatComment, StopsAtAWordBoundaryBeforeTheSlotsEnd) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
  // The 16 bytes behind the slot are guards: formatComment is told only about commentSlotSize, so
  // they must still be 'X' afterwards.
  std::vector<char> memory(commentSlotSize + 16, 'X');
  formatComment(text, memory.data(), commentSlotSize, commentWidth);
  for (std::size_t i = commentSlotSize; i < memory.size(); ++i) ASSERT_EQ(memory[i], 'X') << i;
  const std::string block(memory.data(), strnlen(memory.data(), commentSlotSize));
  // A length below the slot size proves that the terminator lies inside the slot.
  ASSERT_LT(block.size(), commentSlotSize);
  ASSERT_EQ(block.substr(0, 3), "{\r\n");
  // Room for the closing brace line has to be kept free while words are added; filling the slot
  // with words first would cut it off.
  ASSERT_EQ(block.substr(block.size() - 5), "\r\n}\r\n");
  // The last word written is whole, and the one after it is left out entirely.
  const std::string body = block.substr(3, block.size() - 8);
  // Line breaks end in \n, so searching for a blank or \n finds the start of the last word whether
  // or not it stands alone on its line.
  const std::size_t lastBlank = body.find_last_of(" \n");
  const std::string lastWord = body.substr(lastBlank + 1);
  // Both searches must stop at the same place. A piece such as "wor" is never followed by a blank
  // in the text, so the first search would find nothing while the second finds position 0.
  EXPECT_EQ(text.find(lastWord + " "), text.find(lastWord)) << body;
  EXPECT_NE(body.find("word0 word1"), std::string::npos) << body;
  // Shows that the text really was too long for the slot; if all 30 words fitted, the checks above
  // would prove nothing.
  EXPECT_EQ(body.find("word29"), std::string::npos) << body;
}

TEST(FormatComment, NeverWritesPastATinySlot) {
  // Size 0 allows no write at all, not even a terminator. The smaller sizes cannot hold both brace
  // lines, which take 8 characters and a NUL.
  for (std::size_t size : {0u, 1u, 5u, 9u, 20u}) {
    std::vector<char> memory(size + 8, 'X');
    formatComment("some words that cannot fit", memory.data(), size, commentWidth);
    for (std::size_t i = size; i < memory.size(); ++i) ASSERT_EQ(memory[i], 'X') << size;
    if (size > 0) {
      // The slot's last byte is NUL however little fitted, so reading the slot as a C string
      // cannot run past it.
      EXPECT_EQ(memory[size - 1], '\0') << size;
    }
  }
}

// --- checkDrawingHeader ----------------------------------------------------------------------------

struct HeaderCase {
  const char* name;
  std::string description;
  // The expected result; a negative number stands for any negative result.
  int kind;
  // Optional, because a cut to 0 bytes is a case of its own and differs from leaving the file
  // whole.
  std::optional<std::size_t> cutTo = std::nullopt;
};

// The signature starts at byte 2, the version is the word at 11 and the kind the word at 13. A cut
// to 12 or 14 bytes therefore leaves one byte of the version or of the kind, and both count as no
// drawing. Only the cut inside the signature gives a negative result. Kind 0x0403 is what
// converting a kind 3 drawing leaves behind.
TEST(DrawingHeader, ReportsTheKindOrWhyItIsNoDrawing) {
  const std::vector<HeaderCase> cases = {
      {"kind 1", "kind 1", 1},
      {"kind 2", "kind 2", 2},
      {"kind 3", "kind 3", 3},
      {"kind 0 is not a drawing", "kind 0", 0},
      {"other kinds read as 4", "kind 9", 4},
      {"a converted copy", "kind 0x0403", 4},
      {"wrong signature", "signature \"kqtref\"", 0},
      {"wrong version", "version 4", 0},
      {"empty file", "kind 3", 0, 0},
      {"ends in the first word", "kind 3", 0, 1},
      {"ends inside the signature", "kind 3", -1, 5},
      {"ends inside the version", "kind 3", 0, 12},
      {"ends inside the kind", "kind 3", 0, 14},
  };
  for (const HeaderCase& c : cases) {
    Bytes bytes = forge(c.description);
    if (c.cutTo) bytes.resize(*c.cutTo);
    MemoryDrawingFile file(bytes);
    const int kind = checkDrawingHeader(file);
    if (c.kind < 0) {
      EXPECT_LT(kind, 0) << c.name;
    } else {
      EXPECT_EQ(kind, c.kind) << c.name;
    }
  }
}

// --- readDrawingComment ----------------------------------------------------------------------------

TEST(DrawingComment, ReadsThroughTheHeadersOffset) {
  // The comment is moved away from byte 71, its usual place right behind the header, so a reader
  // that ignored the stored offset would miss it.
  Bytes bytes = forge("comment \"Elevation, north\"\ncomment-at 300\n");
  MemoryDrawingFile file(bytes);
  char text[commentBufferSize];
  const CommentRead read = readDrawingComment(file, text);
  EXPECT_EQ(read.outcome, FieldRead::complete);
  EXPECT_EQ(read.storedLength, 16);
  EXPECT_STREQ(text, "Elevation, north");
}

TEST(DrawingComment, KeepsOnlyWhatTheWorkBufferHolds) {
  const std::string longText(300, 'q');
  Bytes bytes = forge("comment \"" + longText + "\"\n");
  MemoryDrawingFile file(bytes);
  char text[commentBufferSize];
  const CommentRead read = readDrawingComment(file, text);
  EXPECT_EQ(read.outcome, FieldRead::complete);
  // The stored length is reported as the file gives it, not as the number of characters kept, so
  // it can be larger than the buffer and must not be used to index the text.
  EXPECT_EQ(read.storedLength, 300);
  EXPECT_EQ(std::string(text), longText.substr(0, commentBufferSize - 1));
}

TEST(DrawingComment, ANulEndsTheTextEarly) {
  // The doubled backslash passes \0 on to the description, where it becomes a NUL byte. The file
  // then stores 10 characters, of which only the 4 before the NUL count as text.
  Bytes bytes = forge("comment \"left\\0right\"\n");
  MemoryDrawingFile file(bytes);
  char text[commentBufferSize];
  EXPECT_EQ(readDrawingComment(file, text).textLength, 4);
  EXPECT_STREQ(text, "left");
}

// A read that gets some of its bytes is a short read, and one that gets none is the end of the
// file. The offset field takes bytes 67 to 70, the length 71 and 72, and the text starts at 73:
// size 69 leaves two bytes of the offset and size 67 none, size 75 leaves "ab" of the text and
// size 73 nothing. A length of 0 is complete without any text being read.
TEST(DrawingComment, TellsAShortReadFromTheEndOfTheFile) {
  struct Case {
    const char* name;
    std::string description;
    FieldRead outcome;
  };
  const std::vector<Case> cases = {
      {"ends inside the comment offset field", "comment \"x\"\nsize 69", FieldRead::shortRead},
      {"ends before the comment offset field", "comment \"x\"\nsize 67", FieldRead::endOfFile},
      {"ends inside the length", "comment \"x\"\nsize 72", FieldRead::shortRead},
      {"offset past the end", "comment \"x\"\ncomment-at 5000\nsize 200", FieldRead::endOfFile},
      {"ends inside the text", "comment \"abcdef\"\nsize 75", FieldRead::shortRead},
      {"ends before the text", "comment \"abcdef\"\nsize 73", FieldRead::endOfFile},
      {"length 0", "comment-length 0\ncomment \"unused\"", FieldRead::complete},
  };
  for (const Case& c : cases) {
    Bytes bytes = forge(c.description);
    MemoryDrawingFile file(bytes);
    char text[commentBufferSize];
    const CommentRead read = readDrawingComment(file, text);
    EXPECT_EQ(read.outcome, c.outcome) << c.name;
    if (read.outcome != FieldRead::complete || read.storedLength == 0) {
      // The buffer must be an empty string after a failure too; the "ab" from the cut text must
      // not be left in it.
      EXPECT_STREQ(text, "") << c.name;
    }
  }
}

// --- convertDrawingTables --------------------------------------------------------------------------

// Stands in for the script's conversion table; 3 has an entry so that leaving it alone shows.
int testConverter(int identifier) {
  switch (identifier) {
    case 1001:
      return 51;
    case 1002:
      return 52;
    case 3:
      return 99;
    default:
      return 0;
  }
}

// Entries pair up by position: 1001 and 3 have kind 4, 1002 has kind 1, the second 1001 has kind 0
// and 1005 has kind 4. Only the first entry changes, to 51, because 3 is exempt and 1005 has no
// replacement.
constexpr const char* tables =
    "record 454 1 words 1001 3 1002 1001 1005 0 0 0\n"
    "record 418 1 words 4 4 1 0 4 0 0 0\n";

std::vector<std::uint16_t> typefaceTable(const Bytes& bytes) {
  // Drawings in these tests put the typeface table's record first unless said otherwise.
  const std::size_t directory = binary::Reader(bytes).word(59);
  std::vector<std::uint16_t> entries;
  // Skips the 2-byte record count and the 6-byte record header (type, format, item count) to reach
  // the entries of 2 bytes each.
  for (int i = 0; i < 8; ++i) entries.push_back(binary::Reader(bytes).word(directory + 2 + 6 + 2 * i));
  return entries;
}

TEST(ConvertDrawingTables, RenumbersKindFourTypefacesButNeverIdentifierThree) {
  const Bytes original = forge(std::string("comment \"c\"\n") + tables);
  Bytes bytes = original;
  MemoryDrawingFile file(bytes);
  ASSERT_EQ(convertDrawingTables(file, testConverter), FontConversion::done);
  EXPECT_EQ(typefaceTable(bytes), (std::vector<std::uint16_t>{51, 3, 1002, 1001, 1005, 0, 0, 0}));
  EXPECT_EQ(binary::Reader(bytes).word(14), 4);
  ASSERT_EQ(bytes.size(), original.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The comment takes 71 to 73 (a length of 2 bytes and "c"), so the directory is at 74 and the
    // table fills bytes 82 to 97. Apart from these and the mark at 14, nothing in the file may
    // change.
    if (i == 14 || (i >= 71 + 3 + 2 + 6 && i < 71 + 3 + 2 + 6 + 16)) continue;
    ASSERT_EQ(bytes[i], original[i]) << "byte " << i;
  }
  MemoryDrawingFile copy(bytes);
  EXPECT_EQ(checkDrawingHeader(copy), 4);  // so action 10 never offers the copy again
}

// The record under test stands between the two tables, so a wrong skip makes the walk miss the
// typeface table. The kind table comes first here, which shows that the tables are found in either
// order.
TEST(ConvertDrawingTables, SkipsEveryRecordFormatToFindTheTables) {
  const std::vector<std::string> records = {
      "record 12 0 bytes 01 02 03 04 05 06 07 08 11 12 13 14 15 16 17 18",
      "record 12 1 words 1 2 3",
      "record 12 3 words 7",
      "record 12 2 strings \"one\" \"\" \"three\"",
      "record 12 5 count 40",  // other formats have no item bytes, whatever the count
      "record 12 0 count 0",
  };
  for (const std::string& record : records) {
    Bytes bytes = forge("record 418 1 words 4 4 4 4 4 4 4 4\n" + record + "\n" +
                        "record 454 1 words 1002 0 0 0 0 0 0 0\n");
    MemoryDrawingFile file(bytes);
    ASSERT_EQ(convertDrawingTables(file, testConverter), FontConversion::done) << record;
    // The result alone is not enough, because done is also returned when no typeface table turns
    // up; the mark proves that an entry was replaced.
    EXPECT_EQ(binary::Reader(bytes).word(14), 4) << record;
  }
}

// Three outcomes leave the file alone: done when nothing needs replacing, tableNotEight when a
// table has the wrong length, and a read failure. A file that stops exactly where the next record
// should start gives endOfFile, while one that stops partway through an item or a field gives
// shortRead.
TEST(ConvertDrawingTables, LeavesTheFileAloneWhenThereIsNothingToDo) {
  struct Case {
    const char* name;
    std::string description;
    FontConversion result;
  };
  const std::vector<Case> cases = {
      {"typeface table of 7", "record 454 1 words 1001 0 0 0 0 0 0\nrecord 418 1 words 4 4 4 4 4 4 4 4",
       FontConversion::tableNotEight},
      {"kind table of 9", std::string("record 418 1 words 4 4 4 4 4 4 4 4 4\n") + tables,
       FontConversion::tableNotEight},
      {"no kind table", "record 454 1 words 1001 1002 0 0 0 0 0 0", FontConversion::done},
      {"no typeface table", "record 418 1 words 4 4 4 4 4 4 4 4", FontConversion::done},
      {"no match", "record 454 1 words 7 8 9 0 0 0 0 0\nrecord 418 1 words 4 4 4 4 4 4 4 4",
       FontConversion::done},
      {"no kind 4", "record 454 1 words 1001 1002 0 0 0 0 0 0\nrecord 418 1 words 1 2 3 0 0 0 0 0",
       FontConversion::done},
      {"tables past the record count", std::string("record-count 1\n") + tables, FontConversion::done},
      {"cut inside the first table", std::string(tables) + "size 90", FontConversion::shortRead},
      {"directory past the end", std::string(tables) + "directory-at 9000\nsize 100",
       FontConversion::endOfFile},
      {"items past the end", std::string("record 5 0 count 1000\n") + tables, FontConversion::shortRead},
      {"string past the end", std::string("record 5 2 count 2 words 3000\n") + tables,
       FontConversion::shortRead},
      {"ends at a record boundary", "record-count 3\nrecord 5 1 words 1 2", FontConversion::endOfFile},
      {"ends inside the directory field", "size 61", FontConversion::shortRead},
  };
  for (const Case& c : cases) {
    const Bytes original = forge(c.description);
    Bytes bytes = original;
    MemoryDrawingFile file(bytes);
    EXPECT_EQ(convertDrawingTables(file, testConverter), c.result) << c.name;
    // The comparison covers byte 14 as well, so the mark must stay off even where the result is
    // done.
    EXPECT_EQ(bytes, original) << c.name;
  }
}

TEST(ConvertDrawingTables, StopsWalkingOnceBothTablesAreFound) {
  // The record after the tables claims more items than the file holds; it is never reached.
  Bytes bytes = forge(std::string(tables) + "record 5 0 count 60000\n");
  MemoryDrawingFile file(bytes);
  EXPECT_EQ(convertDrawingTables(file, testConverter), FontConversion::done);
  // The same kind of oversized record placed ahead of the tables gives a short read, so the
  // conversion succeeds only because the walk ends early.
  EXPECT_EQ(typefaceTable(bytes)[0], 51);
}

// --- the description writer ------------------------------------------------------------------------

TEST(DrawingForge, LaysOutHeaderCommentAndDirectory) {
  const Bytes bytes = forge("lead 0x1234\nkind 3\ncomment \"hi\"\nrecord 7 1 words 0x0102\n");
  // 71 bytes of header, 4 of comment (its length and "hi"), 2 of record count, 6 of record header
  // and 2 for the single item, 85 in all.
  ASSERT_EQ(bytes.size(), 71u + 4 + 2 + 6 + 2);
  EXPECT_EQ(binary::Reader(bytes).word(0), 0x1234);
  // Seven bytes are compared so that the NUL after the six letters is checked too.
  EXPECT_EQ(std::memcmp(bytes.data() + 2, "kqtree", 7), 0);
  EXPECT_EQ(binary::Reader(bytes).word(11), 5);
  EXPECT_EQ(binary::Reader(bytes).word(13), 3);
  EXPECT_EQ(binary::Reader(bytes).word(67), 71);  // comment offset
  EXPECT_EQ(binary::Reader(bytes).word(71), 2);
  EXPECT_EQ(std::string(bytes.begin() + 73, bytes.begin() + 75), "hi");
  EXPECT_EQ(binary::Reader(bytes).word(59), 75);  // directory offset
  EXPECT_EQ(binary::Reader(bytes).word(75), 1);
  EXPECT_EQ(binary::Reader(bytes).word(77), 7);
  EXPECT_EQ(binary::Reader(bytes).word(79), 1);
  EXPECT_EQ(binary::Reader(bytes).word(81), 1);  // the item count, worked out
  EXPECT_EQ(binary::Reader(bytes).word(83), 0x0102);
}

TEST(DrawingForge, NamesTheLineOfAFault) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"kind 3\nkind x\n", "line 2: kind takes one number of 16 bits"},
      {"kind 70000", "line 1: kind takes one number of 16 bits"},
      {"\n\ncolour 3", "line 3: unknown setting \"colour\""},
      {"comment \"open", "line 1: a text has no closing quote"},
      {"record 454", "line 1: record needs TYPE FORMAT"},
      {"record 454 1 8 9", "line 1: \"8\" needs count, words, bytes or strings before it"},
      {"record 1 0 bytes 1ff", "line 1: \"1ff\" is not a hex byte"},
      {"record 1 0 count", "line 1: count takes a 16-bit number"},
  };
  for (const auto& [text, message] : cases) {
    DrawingDescription drawing;
    std::string error;
    EXPECT_FALSE(parseDrawingDescription(text, drawing, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

TEST(DrawingForge, DemoSetHasListedAndUnlistedDrawings) {
  const std::vector<NamedDrawing> drawings = demoDrawings();
  std::vector<std::string> listed;
  std::vector<std::string> unlisted;
  // Each drawing is copied out of the const list because MemoryDrawingFile needs bytes it may
  // change.
  for (NamedDrawing drawing : drawings) {
    MemoryDrawingFile file(drawing.bytes);
    (checkDrawingHeader(file) == 3 ? listed : unlisted).push_back(drawing.name);
  }
  // The names stay in the order of demoDrawings; sorting by name is left to action 10.
  EXPECT_EQ(listed, (std::vector<std::string>{"SITEPLAN.DRW", "LOGO.DRW", "NOTES.DRW", "LETTERS.DRW"}));
  EXPECT_EQ(unlisted, (std::vector<std::string>{"OLDPLAN.DRW", "SKETCH.DRW", "COPIED.DRW", "README.DRW"}));
}

}  // namespace
}  // namespace install
