// The host application's drawing files as this installer reads them: the header check, the stored
// comment and the record directory with its typeface table and typeface kind table. Everything here
// reads through `DrawingFile`, so the same code runs on the guarded file services in the installer and
// on memory in the tools, tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace install {

namespace drawingLayout {
inline constexpr std::uint32_t kindOffset = 13;
inline constexpr std::uint32_t markOffset = 14;  // where a converted copy gets its word 4
inline constexpr std::uint32_t directoryField = 59;
inline constexpr std::uint32_t commentField = 67;
inline constexpr std::uint32_t headerSize = 71;  // the fixed part, up to the end of the comment field
inline constexpr std::uint16_t version = 5;
inline constexpr std::uint16_t listedKind = 3;  // the only kind the chooser offers
inline constexpr std::uint16_t convertedMark = 4;
inline constexpr std::uint16_t typefaceTableType = 454;
inline constexpr std::uint16_t kindTableType = 418;
inline constexpr int tableEntries = 8;
inline constexpr int tableBytes = tableEntries * 2;
inline constexpr std::uint16_t convertibleTypefaceKind = 4;
inline constexpr std::uint16_t fixedIdentifier = 3;  // never converted, whatever its kind
}  // namespace drawingLayout

inline constexpr char drawingSignature[7] = {'k', 'q', 't', 'r', 'e', 'e', '\0'};

// A drawing file open at some position. Reads and writes move the position.
class DrawingFile {
 public:
  virtual ~DrawingFile() = default;
  // The bytes read (fewer than `count` at the end of the file, 0 at the end), or -1 on a failure
  // that has already been reported.
  virtual int read(void* buffer, int count) = 0;
  // false on a failure already reported. A position past the end is allowed; reads there find the end.
  virtual bool seek(std::uint32_t position) = 0;
  // false when fewer bytes were written (already reported).
  virtual bool write(const void* buffer, int count) = 0;
  // The file's length, or -1 (already reported). May move the position.
  virtual std::int64_t size() = 0;
};

// A drawing held in memory; writes past the end extend it as a file would.
class MemoryDrawingFile : public DrawingFile {
 public:
  explicit MemoryDrawingFile(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  int read(void* buffer, int count) override;
  bool seek(std::uint32_t position) override;
  bool write(const void* buffer, int count) override;
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::uint32_t position() const { return position_; }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::uint32_t position_ = 0;
};

// How a read of one field of the file ended.
enum class FieldRead { complete, shortRead, endOfFile, failed };
FieldRead readField(DrawingFile& file, void* buffer, int count);

// With the file at offset 0: negative when it cannot be read, 0 not a drawing (or too short), 1, 2, 3
// the kind, 4 any other nonzero kind.
int checkDrawingHeader(DrawingFile& file);

// The work buffer a comment is read into: a longer comment is read only as far as the buffer holds
// (one byte stays for the NUL).
inline constexpr int commentBufferSize = 130;

struct CommentRead {
  FieldRead outcome = FieldRead::complete;
  std::uint16_t storedLength = 0;
  int textLength = 0;  // up to a NUL among the bytes read
};

// Reads the comment through the header's comment offset into `buffer` (NUL-terminated).
CommentRead readDrawingComment(DrawingFile& file, char (&buffer)[commentBufferSize]);

struct DrawingRecordHeader {
  std::uint16_t type = 0;
  std::uint16_t format = 0;
  std::uint16_t itemCount = 0;
};

// The bytes of a record's items for every format but 2, whose items carry their own lengths.
std::uint64_t fixedItemBytes(const DrawingRecordHeader& record);
bool isTableRecord(const DrawingRecordHeader& record);

// The replacement of a typeface identifier, 0 to keep it.
using TypefaceConverter = int (*)(int identifier);

enum class FontConversion {
  done,           // converted, or nothing to change
  tableNotEight,  // a typeface or kind table without 8 entries: nothing changed
  failed,         // a file service failed while the tables were looked for, already reported
  shortRead,      // the file ends inside a field or a record's items: not reported yet
  endOfFile,      // the file ends where a field should begin: nothing to report
  writeFailed,    // rewriting the tables failed, already reported: the file may be half converted
};

// Walks the record directory for the two tables and, where a typeface of kind 4 (other than
// identifier 3) has a replacement, writes the new typeface table back and marks the header.
FontConversion convertDrawingTables(DrawingFile& file, TypefaceConverter convert);

}  // namespace install
