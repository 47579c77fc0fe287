/*
 * Checks a drawing's header, extracts its stored comment and rewrites its typeface table, all
 * through the `DrawingFile` interface. The header check reads onward from the current position, so
 * it needs the file at offset 0; the comment reader and the conversion seek for themselves and do
 * not test the signature. A conversion first walks the record directory, keeping both tables in
 * memory, and writes only after that walk has succeeded. Field reads go through `readField`, which
 * tells a cut field from a clean end and from a device failure.
 */
#include "install/drawing_file.h"

#include <algorithm>
#include <cstring>

#include "binary/binary.h"

namespace install {

namespace {

// Translates a read that did not complete. Callers handle `complete` beforehand; it is listed so
// that the switch covers each outcome.
FontConversion conversionOf(FieldRead outcome) {
  switch (outcome) {
    case FieldRead::shortRead:
      return FontConversion::shortRead;
    case FieldRead::endOfFile:
      return FontConversion::endOfFile;
    case FieldRead::complete:
    case FieldRead::failed:
      break;
  }
  return FontConversion::failed;
}

// `typefacePosition` means something only once `haveTypefaces` is set. The kind table needs no
// position because it is never written back.
struct TableSearch {
  bool haveTypefaces = false;
  bool haveKinds = false;
  std::uint32_t typefacePosition = 0;
  std::uint8_t identifiers[drawingLayout::tableBytes] = {};
  std::uint8_t kinds[drawingLayout::tableBytes] = {};
};

// Moves past a record's items. Items that would run past the end of the file end the walk as a
// short read: seeking there would succeed and hide that the file is cut.
FontConversion skipItems(DrawingFile& file, const DrawingRecordHeader& record, std::uint64_t& position,
                         std::int64_t fileSize) {
  // `position` is kept in 64 bits so that adding item lengths cannot wrap before the comparison
  // with `end`; the narrowing casts below follow that check.
  const auto end = static_cast<std::uint64_t>(fileSize);
  if (record.format != 2) {
    position += fixedItemBytes(record);
    if (position > end) return FontConversion::shortRead;
    return file.seek(static_cast<std::uint32_t>(position)) ? FontConversion::done : FontConversion::failed;
  }
  // Each item is a length word followed by that many bytes: at position 100 with length 10, the
  // next item starts at 112.
  for (int item = 0; item < record.itemCount; ++item) {
    std::uint8_t length[2];
    const FieldRead outcome = readField(file, length, 2);
    if (outcome != FieldRead::complete) return conversionOf(outcome);
    const std::uint16_t itemLength = binary::Reader(length).word(0);
    position += 2 + itemLength;
    if (position > end) return FontConversion::shortRead;
    // After an empty item the file already stands at `position`, so no seek is needed.
    if (itemLength != 0 && !file.seek(static_cast<std::uint32_t>(position))) return FontConversion::failed;
  }
  return FontConversion::done;
}

FontConversion findTables(DrawingFile& file, TableSearch& tables) {
  const std::int64_t fileSize = file.size();
  // `seek` takes 32 bits, so a larger file could not be walked to its end.
  if (fileSize < 0 || fileSize > UINT32_MAX) return FontConversion::failed;
  std::uint8_t field[4];
  if (!file.seek(drawingLayout::directoryField)) return FontConversion::failed;
  FieldRead outcome = readField(file, field, 4);
  if (outcome != FieldRead::complete) return conversionOf(outcome);
  std::uint64_t position = binary::Reader(field).longWord(0);
  // `size` may have moved the position and the directory can lie anywhere, so `position` mirrors
  // the file's own position from here on.
  if (!file.seek(static_cast<std::uint32_t>(position))) return FontConversion::failed;
  outcome = readField(file, field, 2);
  if (outcome != FieldRead::complete) return conversionOf(outcome);
  const std::uint16_t recordCount = binary::Reader(field).word(0);
  position += 2;

  // Stops as soon as both tables are held; later records are not looked at, so damage there does
  // not prevent a conversion.
  for (int read = 0; read < recordCount && !(tables.haveTypefaces && tables.haveKinds); ++read) {
    std::uint8_t header[6];
    outcome = readField(file, header, 6);
    if (outcome != FieldRead::complete) return conversionOf(outcome);
    position += 6;
    const binary::Reader fields(header);
    const DrawingRecordHeader record{fields.word(0), fields.word(2), fields.word(4)};
    if (isTableRecord(record)) {
      // Must precede the read: the buffers hold exactly 8 words, and the read length is fixed
      // rather than taken from the record.
      if (record.itemCount != drawingLayout::tableEntries) return FontConversion::tableNotEight;
      const bool typefaces = record.type == drawingLayout::typefaceTableType;
      // `position` is already past the 6-byte header, so this is the first table entry. With the
      // directory at 200, the first header is at 202 and its items at 208.
      if (typefaces) tables.typefacePosition = static_cast<std::uint32_t>(position);
      outcome = readField(file, typefaces ? tables.identifiers : tables.kinds, drawingLayout::tableBytes);
      if (outcome != FieldRead::complete) return conversionOf(outcome);
      position += drawingLayout::tableBytes;
      (typefaces ? tables.haveTypefaces : tables.haveKinds) = true;
      continue;
    }
    const FontConversion skipped = skipItems(file, record, position, fileSize);
    if (skipped != FontConversion::done) return skipped;
  }
  return FontConversion::done;
}

}  // namespace

int MemoryDrawingFile::read(void* buffer, int count) {
  // Testing for a position past the end first keeps the subtraction below from wrapping.
  if (count <= 0 || position_ >= bytes_.size()) return 0;
  const std::size_t available = bytes_.size() - position_;
  const std::size_t taken = std::min(static_cast<std::size_t>(count), available);
  std::memcpy(buffer, bytes_.data() + position_, taken);
  position_ += static_cast<std::uint32_t>(taken);
  return static_cast<int>(taken);
}

bool MemoryDrawingFile::seek(std::uint32_t position) {
  position_ = position;
  return true;
}

bool MemoryDrawingFile::write(const void* buffer, int count) {
  if (count <= 0) return true;
  const std::size_t end = static_cast<std::size_t>(position_) + static_cast<std::size_t>(count);
  // When the position lies beyond the end, `resize` fills the gap with zeros.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = static_cast<std::uint32_t>(end);
  return true;
}

// Relies on `read` returning fewer bytes than asked only at the end of the file. A `count` of 0 is
// complete, not an end.
FieldRead readField(DrawingFile& file, void* buffer, int count) {
  const int got = file.read(buffer, count);
  if (got < 0) return FieldRead::failed;
  if (got == 0 && count > 0) return FieldRead::endOfFile;
  return got < count ? FieldRead::shortRead : FieldRead::complete;
}

int checkDrawingHeader(DrawingFile& file) {
  std::uint8_t field[2];
  char signature[7];
  FieldRead outcome = readField(file, field, 2);
  if (outcome != FieldRead::complete) return outcome == FieldRead::failed ? -1 : 0;
  // A file that ends inside the signature counts as unreadable, not merely as something else.
  if (readField(file, signature, 7) != FieldRead::complete) return -1;
  // The comparison covers all 7 bytes, including the closing NUL.
  if (std::memcmp(signature, drawingSignature, sizeof signature) != 0) return 0;
  std::uint16_t values[3] = {};  // the untested word, the version, the kind
  for (std::uint16_t& value : values) {
    outcome = readField(file, field, 2);
    if (outcome != FieldRead::complete) return outcome == FieldRead::failed ? -1 : 0;
    value = binary::Reader(field).word(0);
  }
  if (values[1] != drawingLayout::version || values[2] == 0) return 0;
  // Kinds 1 to 3 pass through unchanged; a kind of 7, for instance, gives 4.
  return values[2] <= 3 ? values[2] : 4;
}

// `buffer` is a valid string on each return, empty after a failure. `storedLength` keeps the
// file's value even when reading the text then fails.
CommentRead readDrawingComment(DrawingFile& file, char (&buffer)[commentBufferSize]) {
  CommentRead result;
  buffer[0] = '\0';
  std::uint8_t field[4];
  const auto failWith = [&result](FieldRead outcome) {
    result.outcome = outcome;
    return result;
  };
  if (!file.seek(drawingLayout::commentField)) return failWith(FieldRead::failed);
  FieldRead outcome = readField(file, field, 4);
  if (outcome != FieldRead::complete) return failWith(outcome);
  if (!file.seek(binary::Reader(field).longWord(0))) return failWith(FieldRead::failed);
  outcome = readField(file, field, 2);
  if (outcome != FieldRead::complete) return failWith(outcome);
  result.storedLength = binary::Reader(field).word(0);
  if (result.storedLength == 0) return result;
  // A stored length of 200 reads 129 characters, leaving `buffer[129]` for the NUL.
  const int wanted = std::min<int>(result.storedLength, commentBufferSize - 1);
  outcome = readField(file, buffer, wanted);
  if (outcome != FieldRead::complete) {
    // Drops a partly read text, which has no NUL of its own yet.
    buffer[0] = '\0';
    return failWith(outcome);
  }
  buffer[wanted] = '\0';
  result.textLength = static_cast<int>(std::strlen(buffer));
  return result;
}

std::uint64_t fixedItemBytes(const DrawingRecordHeader& record) {
  // Tables have a fixed size whatever their format and item count say, so this test comes before
  // the switch.
  if (isTableRecord(record)) return drawingLayout::tableBytes;
  switch (record.format) {
    case 0:
      return std::uint64_t{record.itemCount} * 8;
    case 1:
    case 3:
      return std::uint64_t{record.itemCount} * 2;
    default:
      return 0;
  }
}

bool isTableRecord(const DrawingRecordHeader& record) {
  return record.type == drawingLayout::typefaceTableType || record.type == drawingLayout::kindTableType;
}

FontConversion convertDrawingTables(DrawingFile& file, TypefaceConverter convert) {
  TableSearch tables;
  const FontConversion found = findTables(file, tables);
  if (found != FontConversion::done) return found;
  if (!tables.haveTypefaces || !tables.haveKinds) return FontConversion::done;

  const binary::Reader kinds(tables.kinds);
  const binary::Reader identifiers(tables.identifiers);
  // Reads and replacements share one array; each entry is read before it is overwritten, and
  // entries that are skipped keep their old identifier for the write-back.
  binary::Writer replacements(tables.identifiers);
  bool changed = false;
  for (int i = 0; i < drawingLayout::tableEntries; ++i) {
    const std::uint16_t identifier = identifiers.word(2 * i);
    if (kinds.word(2 * i) != drawingLayout::convertibleTypefaceKind ||
        identifier == drawingLayout::fixedIdentifier) {
      continue;
    }
    // Entry 2, say, with kind 4 and identifier 12: if `convert(12)` gives 20, the word at byte 4
    // becomes 20.
    const int replacement = convert(identifier);
    if (replacement == 0) continue;
    replacements.word(2 * i, static_cast<std::uint16_t>(replacement));
    changed = true;
  }
  if (!changed) return FontConversion::done;

  std::uint8_t mark[2];
  binary::Writer(mark).word(0, drawingLayout::convertedMark);
  // The table goes first, so a failure there leaves the header unmarked. Each write needs its own
  // seek because reads and writes move the position.
  if (!file.seek(tables.typefacePosition) || !file.write(tables.identifiers, drawingLayout::tableBytes) ||
      !file.seek(drawingLayout::markOffset) || !file.write(mark, 2)) {
    return FontConversion::writeFailed;
  }
  return FontConversion::done;
}

}  // namespace install
