// The typeface catalogue of a distribution set: the record every install, copy and build action
// shares, the one typeface table, the readers of "tfp.cfg" and of the description files, and the
// lookup in the script's typeface conversion table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace install {

// Text fields are NUL-terminated; a longer value is cut to the field's width minus one.
struct TypefaceRecord {
  char displayName[48];  // faceName, a blank, fontForm: what the lists show and the table's sort key
  char shortFaceName[46];
  char descriptionFile[21];
  std::uint8_t descriptionDisk;  // 0 = not given
  char outlineFile[21];
  std::uint8_t outlineDisk;
  std::int32_t descriptionSize;  // -1 when the file was not found
  std::int32_t outlineSize;
  char faceName[31];
  char fontForm[15];
  char imageText[17];
  char usageText[33];
  char compatibleFace[33];
};

struct TypefaceTable {
  std::vector<TypefaceRecord> records;  // the capacity; the first `typefaceCount` are valid
  int typefaceCount = 0;
  char packageName[11] = {};
  bool typefaceTablePresent = false;
};

extern TypefaceTable typefaceTable;

inline constexpr int catalogueCapacity = 50;
inline constexpr int catalogueLinePiece = 100;  // lines are read in pieces of 99 characters

// Copies `value` into a fixed field, cut to the field's capacity.
void copyField(char* field, std::size_t width, const char* value);
template <std::size_t N>
void copyField(char (&field)[N], const char* value) {
  copyField(field, N, value);
}

// Releases the previous table and creates an empty one of `capacity` zeroed records.
void allocateTypefaceTable(int capacity);
// Removes record `index`, moving the following ones forward.
void removeTypeface(int index);

// Splits `text` in place at `separator`: fields[0..] point into it, trimmed of white space, and the
// entry after the last field is nullptr. Returns the count, or -1 when `maximum` fields were found.
int splitFields(char* text, char separator, int maximum, char** fields);

// Whether the diskette in the source drive is disk `disk`: 0 yes, 1 no, -1 its "tfp.cfg" is unreadable
// (the file services have shown why).
int checkDiskNumber(int disk);
// `name` in the root of the source drive, where the distribution diskettes are read.
std::string onSourceDrive(const char* name);

// The same test without the file services: no box, no message, device errors fail quietly. For
// diskettes the machine tries on its own (--auto-disks).
bool holdsDiskQuietly(int disk);

// The readers' own status beside the file services' -1: a catalogue that names no package or no
// complete typeface (no message), a description given up (messages shown, the script sent on).
inline constexpr int catalogueWithoutTypefaces = -20;
inline constexpr int descriptionAbandoned = -20;

// Fills the table from the source drive's "tfp.cfg": 0, -1 read failure (message shown), or
// `catalogueWithoutTypefaces`.
int readCatalogue(int capacity);
// Reads a description file into record `index`: 0 complete, 1 incomplete, `descriptionAbandoned`.
int readDescription(int index, const char* path);
bool descriptionComplete(const TypefaceRecord& record);
// Sets `displayName` from `faceName` and `fontForm`.
void setDisplayName(TypefaceRecord& record);

// Orders records by display name, as unsigned bytes.
int compareDisplayNames(const TypefaceRecord& a, const TypefaceRecord& b);

// The replacement for typeface number `number` or family `family` from the script's "&&tf_convert"
// table, or 0 when no entry matches. A missing or malformed table ends the program.
int convertTypefaceNumber(int number, int family);

}  // namespace install
