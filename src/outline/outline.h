// The outline font processor. Its user loads the leading part of an outline font file (.OLN) into
// memory and opens it with a transformation; the processor checks the header, sets up integer
// arithmetic for the transformation and then answers, per character index, the character's identity
// number, its set width and its hinted bounding box in output units. Characters that lie beyond the
// loaded part are read through the user's fetchCharacterData hook. One font is open at a time; the
// processor's state is one record inside this library, cleared by resetProcessor. It uses nothing
// else of the program and never touches a file itself.
#pragma once

#include <cstdint>
#include <functional>

namespace outline {

// Keys with which the font format scrambles some of its fields; every font and every tool uses these.
inline constexpr std::uint16_t fieldKey = 0xA53C;
inline constexpr std::uint8_t offsetKeyHigh = 0x5E;
inline constexpr std::uint8_t offsetKeyLow = 0xC7;
inline constexpr std::uint8_t countKeyFirst = 0x4B;
inline constexpr std::uint8_t countKeySecond = 0x92;

// Bytes of an outline font file held in memory: the loaded leading part, or one character read on
// demand. The bytes are not owned and must outlive the open font.
struct FontBuffer {
  const std::uint8_t* data = nullptr;
  std::int32_t size = 0;
};

// What opens a font: the loaded part and a 16.16 transformation from em units to output units
// (output x = xx*x + xy*y + xoffset, output y = yx*x + yy*y + yoffset). Copied at open.
struct RenderSpec {
  const FontBuffer* buffer = nullptr;
  std::int32_t xx = 0;
  std::int32_t xy = 0;
  std::int32_t xoffset = 0;
  std::int32_t yx = 0;
  std::int32_t yy = 0;
  std::int32_t yoffset = 0;
  std::uint16_t specFlags = 0;
};

// specFlags bits the processor looks at.
inline constexpr std::uint16_t specOutputModeMask = 0x0007;  // must be 0
inline constexpr std::uint16_t specRefused = 0x0008;         // the output stage refuses the font
inline constexpr std::uint16_t specGeneralMatrix = 0x0010;   // never treat the transformation as axis-aligned
inline constexpr std::uint16_t specNoHinting = 0x0020;       // no constraint is active
inline constexpr std::uint16_t specReservedMask = 0xFF00;    // must be clear

// Codes given to reportProcessorError.
inline constexpr int errorLoadTooSmall = 1;    // loaded part smaller than the font requires
inline constexpr int errorTransformation = 3;  // transformation cannot be represented
inline constexpr int errorHeader = 4;          // header, directory or table layout not recognised
inline constexpr int errorOutputStageRefused = 5;  // output stage refused the RenderSpec
inline constexpr int errorOutputMode = 8;      // output mode other than 0
inline constexpr int errorNotReady = 10;       // no font is open
inline constexpr int errorReservedFlags = 11;  // reserved specFlags bits set
inline constexpr int errorCharacter = 12;      // character missing, empty or unreadable

// The two functions the processor's user supplies. fetchCharacterData must read `length` bytes of
// the font file at `offset` into the user's character buffer, `keep` bytes into it, and describe
// them; it may throw (the processor lets every exception through). The processor never asks for
// more than the font's characterBufferSize (header offset 16) minus `keep` bytes. Either hook may
// be empty: no fetch refuses characters beyond the loaded part, no report stays silent.
struct ProcessorHooks {
  std::function<FontBuffer(std::uint32_t offset, std::uint16_t length, std::uint16_t keep)>
      fetchCharacterData;
  std::function<void(int code)> reportProcessorError;
};

// Installs the hooks; they survive resetProcessor.
void setProcessorHooks(ProcessorHooks hooks);

// A character's bounding box as 16.16 numbers of output units.
struct CharacterBox {
  std::int32_t minX = 0;
  std::int32_t maxX = 0;
  std::int32_t minY = 0;
  std::int32_t maxY = 0;
};

// Calling order: resetProcessor, openOutlineFont, then any per-character calls. Every font starts
// with resetProcessor. Failures go to reportProcessorError and give false or 0.
void resetProcessor();
bool openOutlineFont(const RenderSpec& renderSpec);
std::uint16_t readCharacterId(std::uint16_t index);
// In 1/65536 em.
std::int32_t characterSetWidth(std::uint16_t index);
bool characterBox(std::uint16_t index, CharacterBox& box);

}  // namespace outline
