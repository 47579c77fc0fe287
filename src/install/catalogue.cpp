/*
 * Keeps the table of typefaces and fills it from text files: the catalogue tfp.cfg on a diskette
 * names each typeface's two files and their disks, and a description file supplies the names and
 * texts of one record. The table must be allocated before either is read; readCatalogue then fills
 * numbered entries and closes the gaps, and readDescription completes one record by its index. The
 * two disk checks read the same catalogue but leave the table alone. Lines are split in place, so
 * pointers to their fields last only until the next line is read.
 */
#include "install/catalogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "dosfile/guard.h"
#include "platform/dos/stream.h"
#include "platform/machine.h"
#include "screen/textbox.h"
#include "script/engine.h"
#include "script/scripttext.h"

namespace install {

TypefaceTable typefaceTable;

namespace {

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool startsWith(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// Decimal digits after optional blanks and TABs; a number too large for 32 bits stays at the largest.
std::uint32_t readDecimal(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  std::uint64_t value = 0;
  for (; isDigit(*text); ++text)
    value = std::min<std::uint64_t>(value * 10 + unsigned(*text - '0'), 0xFFFFFFFFu);
  return std::uint32_t(value);
}

// A name from the catalogue builds paths on the diskette and in the destination, so only a bare 8.3
// file name is taken: no drive, no directory, no "..", no wildcard.
bool isPlainFileName(const char* name) {
  static constexpr char refused[] = "\"*+,./:;<=>?[\\]|";
  // An extension of -1 means no dot yet, 0 a dot with nothing after it. A.B.C fails at its second
  // dot, .CFG at a dot without a base, and NAME. at the final test.
  int base = 0, extension = -1;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '.') {
      if (extension >= 0 || base == 0) return false;
      extension = 0;
      continue;
    }
    if (c <= ' ' || c == 0x7F || std::strchr(refused, c)) return false;
    int& part = extension >= 0 ? extension : base;
    if (++part > (extension >= 0 ? 3 : 8)) return false;
  }
  return base > 0 && extension != 0;
}

// One "TDF" or "OLN" line's value: "name,disk". A name that is not a plain file name counts as disk 0,
// so compaction drops the entry.
void takeFileEntry(char* value, char (&file)[21], std::uint8_t& disk) {
  char* parts[3] = {};
  if (value) splitFields(value, ',', 2, parts);
  copyField(file, parts[0] ? parts[0] : "");
  disk = parts[1] ? std::uint8_t(readDecimal(parts[1]) % 256) : 0;
  // copyField keeps at most 20 characters, but a name cut there is still longer than 8.3 allows
  // and is refused, so no shortened name gets through.
  if (!isPlainFileName(file)) disk = 0;
}

// Cuts the line in place and returns a pointer into it, null when nothing follows the equals sign:
// OLN3=QV001234.OLN,2 gives QV001234.OLN,2.
char* secondField(char* line) {
  char* fields[4] = {};
  splitFields(line, '=', 3, fields);
  return fields[1];
}

void readCatalogueLine(char* line, int capacity, int& highest) {
  auto& records = typefaceTable.records;
  if (startsWith(line, "pkg")) {
    const char* value = secondField(line);
    copyField(typefaceTable.packageName, value ? value : "");
    return;
  }
  bool description = startsWith(line, "TDF");
  if (!description && !startsWith(line, "OLN")) return;
  const std::uint32_t entry = readDecimal(line + 3);
  // Entries count from 1, so TDF3 fills record 2. A missing number reads as 0 and is skipped, and
  // the upper limit keeps the index inside the table.
  if (entry == 0 || entry > std::uint32_t(capacity)) return;
  const int k = int(entry) - 1;
  TypefaceRecord& record = records[k];
  char* value = secondField(line);
  if (description)
    takeFileEntry(value, record.descriptionFile, record.descriptionDisk);
  else
    takeFileEntry(value, record.outlineFile, record.outlineDisk);
  if (k > highest) highest = k;
}

// Drops every entry that lacks a description or an outline line (or names disk 0).
void compactCatalogue(int highest) {
  auto& records = typefaceTable.records;
  int count = highest + 1;
  for (int i = 0; i < count;) {
    if (records[i].descriptionDisk != 0 && records[i].outlineDisk != 0) {
      ++i;
      continue;
    }
    // The next record moves into place i, so i stays put and that record is tested too. Of three
    // with the second incomplete, the third becomes the second and the count 2.
    for (int j = i; j + 1 < count; ++j) records[j] = records[j + 1];
    records[--count] = TypefaceRecord{};
  }
  typefaceTable.typefaceCount = count;
}

struct DescriptionKey {
  const char* key;
  std::size_t offset;  // of the field in TypefaceRecord
  std::size_t width;
};

// Tested in this order, so a line starting "msshortface" is never taken for "msface=".
constexpr DescriptionKey descriptionKeys[] = {
    {"msshortface", offsetof(TypefaceRecord, shortFaceName), sizeof TypefaceRecord::shortFaceName},
    {"msface=", offsetof(TypefaceRecord, faceName), sizeof TypefaceRecord::faceName},
    {"fontform", offsetof(TypefaceRecord, fontForm), sizeof TypefaceRecord::fontForm},
    {"image", offsetof(TypefaceRecord, imageText), sizeof TypefaceRecord::imageText},
    {"usage", offsetof(TypefaceRecord, usageText), sizeof TypefaceRecord::usageText},
    {"compatible", offsetof(TypefaceRecord, compatibleFace), sizeof TypefaceRecord::compatibleFace},
};

int abandonDescription() {
  screen::showMessage("&&err_abort");
  script::continueAtAlternate();
  return descriptionAbandoned;
}

}  // namespace

// The width includes the terminator and must be at least 1: a 21-byte field keeps 20 characters.
// Longer values are cut without notice.
void copyField(char* field, std::size_t width, const char* value) {
  std::size_t length = std::strlen(value);
  if (length > width - 1) length = width - 1;
  std::memcpy(field, value, length);
  field[length] = '\0';
}

void allocateTypefaceTable(int capacity) {
  typefaceTable.records = {};
  typefaceTable.typefaceCount = 0;
  typefaceTable.packageName[0] = '\0';
  try {
    typefaceTable.records.assign(capacity > 0 ? std::size_t(capacity) : 0, TypefaceRecord{});
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  typefaceTable.typefaceTablePresent = true;
}

void removeTypeface(int index) {
  auto& records = typefaceTable.records;
  int& count = typefaceTable.typefaceCount;
  if (index < 0 || index >= count) return;
  for (int j = index; j + 1 < count; ++j) records[j] = records[j + 1];
  records[--count] = TypefaceRecord{};
}

// Splits in place and trims blanks round each field; `fields` needs room for maximum + 1 pointers.
// The result is -1 once the maximum is reached, even with nothing left over: "a,b" with a maximum
// of 2 stores both fields and returns -1. "a,,b" has an empty middle field, while "a," has one
// field only.
int splitFields(char* text, char separator, int maximum, char** fields) {
  int i = 0;
  char* p = text;
  while (*p && i < maximum) {
    while (isWhite(*p)) ++p;
    if (!*p) break;
    char* start = p;
    fields[i++] = start;
    while (*p && *p != separator) ++p;
    char* end = p;
    while (end > start && isWhite(end[-1])) --end;
    bool atSeparator = *p == separator;
    if (end != p) *end = '\0';
    if (atSeparator) *p++ = '\0';
  }
  fields[i] = nullptr;
  return i < maximum ? i : -1;
}

namespace {

// The disk line of disk n: "disk=" n "/", the "/" keeping disk 1 from matching a line for disk 12.
struct DiskLine {
  explicit DiskLine(int disk) { std::snprintf(prefix, sizeof prefix, "disk=%d/", disk); }
  bool matches(const char* line) const { return startsWith(line, prefix); }
  char prefix[16];
};

}  // namespace

// Gives 0 when the catalogue has the disk's line, 1 when it was read to its end without one, and
// -1 when opening, reading or closing failed.
int checkDiskNumber(int disk) {
  dosfile::StreamPtr file;
  if (dosfile::guardedOpen(onSourceDrive("tfp.cfg").c_str(),
                           dosfile::openFlags::read | dosfile::openFlags::text, file) != 0)
    return -1;
  const DiskLine wanted(disk);
  char line[catalogueLinePiece];
  bool found = false;
  dosfile::FileStatus status;
  while ((status = dosfile::guardedReadLine(*file, line, sizeof line)) == 0) {
    if (wanted.matches(line)) {
      found = true;
      break;
    }
  }
  bool readFailed = status != 0 && status != dosfile::StatusEndOfFile;
  if (dosfile::guardedClose(file) != 0 || readFailed) return -1;
  return found ? 0 : 1;
}

bool holdsDiskQuietly(int disk) {
  std::uint16_t error = 0;
  std::unique_ptr<platform::Stream> file =
      platform::Stream::open(platform::dos(), onSourceDrive("tfp.cfg"), "rt", error);
  if (!file) return false;
  const DiskLine wanted(disk);
  char line[catalogueLinePiece];
  bool found = false;
  while (!found && file->readLine(line, sizeof line)) found = wanted.matches(line);
  // readLine returns the same false at the end of the file and on an error, so failed() has to
  // tell them apart, and it is asked before the close.
  const bool readFailed = !found && file->failed();
  return file->close() == 0 && !readFailed && found;
}

int readCatalogue(int capacity) {
  dosfile::StreamPtr file;
  if (dosfile::guardedOpen(onSourceDrive("tfp.cfg").c_str(),
                           dosfile::openFlags::read | dosfile::openFlags::text, file) != 0)
    return -1;
  if (capacity > int(typefaceTable.records.size())) capacity = int(typefaceTable.records.size());
  // Disk 0 marks a file as missing, so a record the catalogue does not fill is dropped by the
  // compaction.
  for (int i = 0; i < capacity; ++i)
    typefaceTable.records[i].descriptionDisk = typefaceTable.records[i].outlineDisk = 0;
  int highest = 0;
  char line[catalogueLinePiece];
  dosfile::FileStatus status;
  while ((status = dosfile::guardedReadLine(*file, line, sizeof line)) == 0)
    readCatalogueLine(line, capacity, highest);
  bool readFailed = status != dosfile::StatusEndOfFile;
  if (dosfile::guardedClose(file) != 0 || readFailed) return -1;
  // `highest` starts at 0, so even a catalogue without entries has record 0 examined and dropped;
  // with no capacity that record does not exist, hence the test.
  if (capacity > 0) compactCatalogue(highest);
  return typefaceTable.typefaceCount > 0 && typefaceTable.packageName[0] ? 0 : catalogueWithoutTypefaces;
}

// Returns 0 for a complete record, 1 for an incomplete one and descriptionAbandoned after a
// failure, by which time the message has been shown and the script sent to its alternate. A key
// given twice keeps its last value.
int readDescription(int index, const char* path) {
  dosfile::StreamPtr file;
  if (dosfile::guardedOpen(path, dosfile::openFlags::read | dosfile::openFlags::text, file) != 0)
    return abandonDescription();
  TypefaceRecord& record = typefaceTable.records[index];
  char line[catalogueLinePiece];
  dosfile::FileStatus status;
  while ((status = dosfile::guardedReadLine(*file, line, sizeof line)) == 0) {
    for (const DescriptionKey& key : descriptionKeys) {
      if (!startsWith(line, key.key)) continue;
      const char* value = secondField(line);
      copyField(reinterpret_cast<char*>(&record) + key.offset, key.width, value ? value : "");
      break;
    }
  }
  bool readFailed = status != dosfile::StatusEndOfFile;
  if (dosfile::guardedClose(file) != 0 || readFailed) return abandonDescription();
  return descriptionComplete(record) ? 0 : 1;
}

bool descriptionComplete(const TypefaceRecord& record) {
  return record.faceName[0] && record.fontForm[0] && record.imageText[0] && record.usageText[0] &&
         record.compatibleFace[0];
}

void setDisplayName(TypefaceRecord& record) {
  std::string name = std::string(record.faceName) + ' ' + record.fontForm;
  copyField(record.displayName, name.c_str());
}

// Bytes are compared as unsigned, so characters from 80h up sort after the ASCII ones. The loop
// ends at a shared terminator or at the field's width.
int compareDisplayNames(const TypefaceRecord& a, const TypefaceRecord& b) {
  for (std::size_t i = 0; i < sizeof a.displayName; ++i) {
    int ca = static_cast<unsigned char>(a.displayName[i]);
    int cb = static_cast<unsigned char>(b.displayName[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

// Walks the lines under the script's label, and the first match wins: 1234,56 turns typeface
// number 1234 into 56, and F12,34 turns family 12 into 34. A line that starts with neither a digit
// nor F ends the table, giving 0 for no conversion.
int convertTypefaceNumber(int number, int family) {
  script::ScriptPos label = script::findLabelByName(script::LabelKind::Text, "&&tf_convert");
  if (label == script::noPos) screen::scriptCorrupted();
  for (script::ScriptPos line = script::labelText(label); line != script::noPos && line < script::blockEnd();
       line = script::nextLine(line)) {
    const char* p = script::scriptAt(line);
    bool familyEntry = *p == 'F';
    if (!familyEntry && !isDigit(*p)) return 0;
    const char* start = familyEntry ? p + 1 : p;
    // The script's numbers are 16-bit values.
    const std::uint32_t key = readDecimal(start) & 0xFFFF;
    if (key != std::uint32_t((familyEntry ? family : number) & 0xFFFF)) continue;
    while (isDigit(*start)) ++start;
    if (start[0] != ',' || !isDigit(start[1])) screen::scriptCorrupted();
    return int(readDecimal(start + 1) & 0xFFFF);
  }
  return 0;
}

// Gives a path from the drive's root, such as A:\tfp.cfg when the source drive is A.
std::string onSourceDrive(const char* name) {
  return std::string{script::sourceDrive, ':', '\\'} + name;
}

}  // namespace install
