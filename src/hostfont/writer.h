// The host font file writer: one host font file for one installed typeface. It reads the outline
// font's header, asks the outline processor for every character's identity, set width and box, and
// writes the header, the short face name, the code page block, the character slots and a copy of the
// outline font. Every byte goes through the guarded file services; any failure abandons the build at
// once by throwing `BuildAbandoned`, which only the build action catches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostfont/host_format.h"
#include "install/catalogue.h"
#include "outline/outline.h"
#include "platform/dos/stream.h"

namespace hostfont {

// Thrown wherever a build fails, whatever the depth; the message (if any) has been shown.
struct BuildAbandoned {};
[[noreturn]] void abandonBuild();

inline constexpr int outlineHeaderSize = 420;

// The first bytes of an outline font file with the numeric fields the writer reads turned from
// big-endian into native order; the other bytes are as in the file.
struct OutlineHeader {
  std::uint8_t bytes[outlineHeaderSize] = {};

  std::uint16_t word(int offset) const;
  std::int16_t signedWord(int offset) const { return static_cast<std::int16_t>(word(offset)); }
  std::uint32_t longWord(int offset) const;
};

// Outline header fields that only the writer reads.
namespace outlineField {
inline constexpr int hostWord = 22;     // copied into the host header
inline constexpr int styleByte = 264;   // gives the style flags
inline constexpr int shapeByte = 265;   // its high nibble gives a shape flag
inline constexpr int shapeWord = 328;   // its size gives a shape flag
inline constexpr int extentWord = 350;  // its absolute value goes into the host header
}  // namespace outlineField

// The working state of one build. The header buffer starts zeroed for every typeface, so a host font
// file depends only on its own typeface and the script.
struct HostFontBuild {
  std::uint8_t header[format::headerSize] = {};
  int extraSlotCount = 0;
  std::int32_t highestTop = 0;
  std::int32_t lowestBottom = 100;
  // The code page block and the slots are filled in memory while the characters are converted and
  // written in one piece after them: the file is the same as slot-by-slot writes would give, without
  // a seek and a write per character. Slots that no character fills stay zero.
  std::vector<std::uint8_t> pageBlock;
  std::vector<std::uint8_t> slotRecords;
  // What the file messages name; the build action sets them before each typeface.
  std::string outlinePath;
  std::string hostFontPath;
  // Valid while the characters are converted. Characters beyond the loaded part come through a
  // read-ahead window: the processor asks for each one three times, and mostly in file order.
  platform::Stream* outlineStream = nullptr;
  std::vector<std::uint8_t> readAhead;
  std::uint32_t readAheadStart = 0;
  std::uint32_t readAheadLength = 0;
  std::uint8_t* characterBuffer = nullptr;
  std::uint16_t characterBufferSize = 0;
  // What the last fetch copied into the character buffer: the same character asked for again finds
  // its bytes still there, and is not copied again.
  bool characterHeld = false;
  std::uint32_t heldOffset = 0;
  std::uint16_t heldLength = 0;
  std::uint16_t heldKeep = 0;
};

extern HostFontBuild hostFontBuild;

// Reads the first 420 bytes and converts their numeric fields.
void readOutlineHeader(platform::Stream& outline, OutlineHeader& header);
// The path with its last three characters replaced by "OXF".
std::string hostFontName(const std::string& outlinePath);
// Writes the whole host font file into `host` (open for writing, empty).
void buildHostFont(const install::TypefaceRecord& record, platform::Stream& outline,
                   const OutlineHeader& header, platform::Stream& host, const char* descriptionPath);
// The face number from the description's "tarnfamily=" lines, through the script's conversion table.
std::uint16_t readFaceNumber(const char* descriptionPath);
// Converts every character of the typeface into its slot and the slot table entries of its codes.
void convertTypeface(platform::Stream& outline, const OutlineHeader& header);
// Copies the whole outline font to the end of the host font file, its buffer sizes rounded up.
void appendOutlineFont(platform::Stream& outline, platform::Stream& host);

// The two hooks the outline processor calls.
outline::FontBuffer fetchCharacterData(std::uint32_t offset, std::uint16_t length, std::uint16_t keep);
void reportProcessorError(int code);

}  // namespace hostfont
