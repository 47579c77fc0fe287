// The shared field reader and writers: byte order, signedness, and the edges of the bytes.
#include "binary/binary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BinaryReader, ReadsEachFieldInItsByteOrder) {
  const Bytes bytes{0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x80};
  const binary::Reader fields(bytes);
  EXPECT_EQ(fields.byte(8), 0x80);
  EXPECT_EQ(fields.word(0), 0x1234);
  EXPECT_EQ(fields.signedWord(2), -2);
  EXPECT_EQ(fields.word(2), 0xFFFE);
  EXPECT_EQ(fields.longWord(4), 0x12345678u);
  // Reads across the first two fields: bytes 34 12 FE FF, lowest first, give FFFE1234h.
  EXPECT_EQ(fields.longWord(0), 0xFFFE1234u);
  EXPECT_EQ(fields.bigWord(0), 0x3412);
  EXPECT_EQ(fields.bigLong(4), 0x78563412u);
  // Text holds bytes above 7Fh as negative chars: they must not spread into the high byte.
  const std::string text("\xFF\x01", 2);
  EXPECT_EQ(binary::Reader(text).word(0), 0x01FF);
}

TEST(BinaryReader, RefusesEveryFieldThatReachesPastTheEnd) {
  const Bytes bytes(6, 0);
  const binary::Reader fields(bytes);
  struct Case {
    const char* field;
    // With six bytes this is 6 minus the field's size: 4 for a word, 2 for a long.
    std::size_t lastInside;  // the last offset where the field still fits
    std::uint32_t (*read)(const binary::Reader&, std::size_t);
  };
  const Case cases[] = {
      {"byte", 5, [](const binary::Reader& r, std::size_t at) -> std::uint32_t { return r.byte(at); }},
      {"word", 4, [](const binary::Reader& r, std::size_t at) -> std::uint32_t { return r.word(at); }},
      {"long", 2, [](const binary::Reader& r, std::size_t at) -> std::uint32_t { return r.longWord(at); }},
      {"big word", 4, [](const binary::Reader& r, std::size_t at) -> std::uint32_t { return r.bigWord(at); }},
      {"big long", 2, [](const binary::Reader& r, std::size_t at) -> std::uint32_t { return r.bigLong(at); }},
  };
  for (const Case& c : cases) {
    EXPECT_NO_THROW(c.read(fields, c.lastInside)) << c.field;
    // One step further only the field's last byte falls outside, which catches a check that looks
    // at the start offset alone.
    EXPECT_THROW(c.read(fields, c.lastInside + 1), binary::OutOfRange) << c.field;
    // Adding a field size to this offset wraps round: SIZE_MAX + 2 is 1, which a plain "end <=
    // size" test would accept.
    EXPECT_THROW(c.read(fields, SIZE_MAX), binary::OutOfRange) << c.field << " at an offset that wraps";
  }
  // With no bytes at all, even offset 0 is outside.
  EXPECT_THROW(binary::Reader(Bytes{}).byte(0), binary::OutOfRange);
}

TEST(BinaryWriter, WritesWhatTheReaderReadsAndNothingOutside) {
  std::uint8_t bytes[8] = {};
  binary::Writer fields(bytes);
  fields.word(0, 0xBEEF);
  fields.longWord(2, 0x01020304);
  fields.bigWord(6, 0xCAFE);
  EXPECT_EQ(Bytes(bytes, bytes + 8), (Bytes{0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01, 0xCA, 0xFE}));
  // Overwrites bytes 4 to 7, across the end of the long and the whole big word, while the byte
  // write changes only the low half of the first word: BEEFh becomes BE11h.
  fields.bigLong(4, 0xA1B2C3D4);
  fields.byte(0, 0x11);
  const binary::Reader back(bytes);
  EXPECT_EQ(back.bigLong(4), 0xA1B2C3D4u);
  EXPECT_EQ(back.word(0), 0xBE11);

  // Byte 7 exists but byte 8 does not. A writer that stored the first half before checking would
  // leave 01h in byte 7, and the last expectation here would show it.
  EXPECT_THROW(fields.word(7, 1), binary::OutOfRange);
  EXPECT_THROW(fields.longWord(5, 1), binary::OutOfRange);
  EXPECT_THROW(fields.bigLong(SIZE_MAX - 1, 1), binary::OutOfRange);
  EXPECT_EQ(back.word(6), 0xD4C3) << "a refused write changes nothing";
}

TEST(BinaryGrowingWriter, GrowsWithZerosToTakeEachField) {
  Bytes bytes{0xAA};
  binary::GrowingWriter file(bytes);
  // The word needs bytes 3 and 4, so the single byte grows to five and the gap at 1 and 2 is
  // filled with zeros.
  file.word(3, 0x0102);
  EXPECT_EQ(bytes, (Bytes{0xAA, 0, 0, 0x02, 0x01}));
  // The append lands at offset 5, the current end; the long at 1 then replaces bytes 1 to 4 and
  // leaves the size at seven.
  file.appendWord(0x0304);
  file.longWord(1, 0x05060708);
  EXPECT_EQ(bytes, (Bytes{0xAA, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03}));
  // Starts one byte past the end, so a single zero fills offset 7.
  file.bytes(8, Bytes{0x09});
  EXPECT_EQ(bytes, (Bytes{0xAA, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0, 0x09}));
}

}  // namespace
