// Converting a typeface's characters: the outline processor gives each character's identity, set
// width and box at 1000 output units per em; the host code table gives its slot and the page slot
// table entries that point to it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "binary/binary.h"
#include "hostfont/code_table.h"
#include "hostfont/file_io.h"
#include "hostfont/writer.h"
#include "outline/format.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace hostfont {

namespace {

// Dividing by this em gives the 1/1000 em values of the slot records, and convertTypeface asks the
// processor for the same scale.
constexpr std::int32_t outputUnitsPerEm = 1000;
constexpr std::int32_t fixedOne = 65536;
// Least number of bytes fetched at a time; a character longer than this is read at its own length.
constexpr std::int32_t readAheadSize = 16384;

constexpr std::uint16_t codeOfH = 0x0048;
constexpr std::uint16_t codeOfx = 0x0078;
constexpr std::uint16_t codeOfX = 0x0058;

// Checked at compile time because convertCharacter and pointCodesAtSlot index by code without
// range tests. Page 0 codes must also stay below firstExtraSlot, or they would share slots with
// characters from the other pages.
constexpr bool codesFitTheirPages() {
  for (const HostCode& entry : hostCodeTable) {
    const int page = entry.code >> 8;
    const int low = entry.code & 0xFF;
    if (page > format::pageCount) return false;
    if (page == 0 &&
        (low < format::firstPageZeroCode || low - format::firstPageZeroCode >= format::firstExtraSlot))
      return false;
    if (page > 0 && (low < format::codePages[page - 1].first || low > format::codePages[page - 1].last))
      return false;
  }
  return true;
}
static_assert(codesFitTheirPages(), "every host code has a slot or a slot table entry");

// For the length of one typeface: the processor's hooks, and a processor that no longer points into
// the typeface's buffers once they are gone.
class ProcessorSession {
 public:
  // Keeps raw pointers to the stream and the buffer, so both must outlive the session and the
  // buffer must not be resized. The window and the held character are emptied because an equal
  // offset in the next typeface would otherwise return the previous one's bytes.
  ProcessorSession(platform::Stream& outline, std::vector<std::uint8_t>& characterBuffer) {
    HostFontBuild& b = hostFontBuild;
    b.outlineStream = &outline;
    b.readAheadLength = 0;
    b.characterBuffer = characterBuffer.data();
    b.characterBufferSize = static_cast<std::uint16_t>(characterBuffer.size());
    b.characterHeld = false;
    outline::setProcessorHooks({fetchCharacterData, reportProcessorError});
    outline::resetProcessor();
  }
  // Also runs when BuildAbandoned unwinds through convertTypeface, so no pointer to a local buffer
  // stays behind in hostFontBuild.
  ~ProcessorSession() {
    outline::resetProcessor();
    outline::setProcessorHooks({});
    HostFontBuild& b = hostFontBuild;
    b.outlineStream = nullptr;
    b.readAheadLength = 0;
    b.characterBuffer = nullptr;
    b.characterBufferSize = 0;
    b.characterHeld = false;
  }
  ProcessorSession(const ProcessorSession&) = delete;
  ProcessorSession& operator=(const ProcessorSession&) = delete;
};

// A 16.16 number of output units as whole 1/1000 em, truncated towards zero.
std::int32_t thousandths(std::int32_t fixed) {
  // The product needs 64 bits. For example 700.5 units, 45907968 in 16.16, gives 700, and -12.5
  // units, -819200, gives -12.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(fixed) * outputUnitsPerEm /
                                   (static_cast<std::int64_t>(outputUnitsPerEm) * fixedOne));
}

void writeSlot(int slot, const std::uint8_t* record) {
  std::vector<std::uint8_t>& slots = hostFontBuild.slotRecords;
  const std::size_t at = static_cast<std::size_t>(format::slotSize) * static_cast<std::size_t>(slot);
  try {
    // Characters arrive in index order, not slot order, so the array grows to the slot asked for
    // and the slots passed over stay zero until written.
    if (slots.size() < at + format::slotSize) slots.resize(at + format::slotSize, 0);
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  std::copy_n(record, format::slotSize, slots.begin() + static_cast<std::ptrdiff_t>(at));
}

// The slot table entries of every code of this identity.
void pointCodesAtSlot(std::span<const std::uint16_t> codes, int slot) {
  // Identity 501, for instance, has codes 007Fh and 02A7h: the first decides the slot, and the
  // page 2 entry for A7h is pointed at that same slot. Page 0 codes need no entry, since their
  // slot follows from the code itself.
  binary::Writer block(hostFontBuild.pageBlock);
  for (const std::uint16_t position : codes) {
    const HostCode& entry = hostCodeTable[position];
    const int page = entry.code >> 8;
    if (page == 0) continue;
    const format::CodePage& codePage = format::codePages[page - 1];
    block.word(codePage.tablePos + 2 * ((entry.code & 0xFF) - codePage.first),
               static_cast<std::uint16_t>(slot));
  }
}

void setHeaderWord(int offset, std::int32_t value) {
  // Negative values are stored as two's complement words, so -12 becomes FFF4h.
  binary::Writer(hostFontBuild.header).word(offset, static_cast<std::uint16_t>(value));
}

// Returns before anything is stored when the identity has no host code or the box is refused, so a
// skipped character uses up no extra slot and does not affect the font's extremes.
void convertCharacter(std::uint16_t index) {
  HostFontBuild& b = hostFontBuild;
  const std::span<const std::uint16_t> codes = hostCodesOf(outline::readCharacterId(index));
  if (codes.empty()) return;
  const HostCode& found = hostCodeTable[codes.front()];
  // 1/65536 em to 1/1000 em, truncated towards zero.
  const auto width = static_cast<std::int32_t>(std::int64_t{outline::characterSetWidth(index)} *
                                               outputUnitsPerEm / fixedOne);
  outline::CharacterBox box;
  if (!outline::characterBox(index, box)) return;  // a character the processor refuses gets no slot
  const std::int32_t minX = thousandths(box.minX);
  const std::int32_t maxX = thousandths(box.maxX);
  const std::int32_t minY = thousandths(box.minY);
  const std::int32_t maxY = thousandths(box.maxY);

  std::uint8_t record[format::slotSize] = {};
  binary::Writer fields(record);
  fields.word(format::slotSetWidth, static_cast<std::uint16_t>(width));
  fields.word(format::slotMinX, static_cast<std::uint16_t>(minX));
  fields.word(format::slotMinY, static_cast<std::uint16_t>(minY));
  // Taken from the truncated edges, so that minimum plus width gives exactly the stored maximum:
  // edges -12.5 and 700.5 become -12 and 700, and the width is 712, not 713.
  fields.word(format::slotWidth, static_cast<std::uint16_t>(maxX - minX));
  fields.word(format::slotHeight, static_cast<std::uint16_t>(maxY - minY));
  fields.word(format::slotIndex, index);

  // The font-wide measures come from three sample letters: the bottom and height of H, the height
  // of x and the set width of X.
  if (found.code == codeOfH) {
    setHeaderWord(format::baseLine, minY);
    setHeaderWord(format::capHeight, maxY - minY);
  } else if (found.code == codeOfx) {
    setHeaderWord(format::xHeight, maxY - minY);
  } else if (found.code == codeOfX) {
    setHeaderWord(format::widthOfX, width);
  }
  b.highestTop = std::max(b.highestTop, maxY);
  b.lowestBottom = std::min(b.lowestBottom, minY);

  // Extra slots are numbered in order of conversion, and the counter moves only for codes outside
  // page 0. Code 0041h goes to 41h less firstPageZeroCode, whatever came before it.
  const int slot = (found.code >> 8) != 0 ? format::firstExtraSlot + b.extraSlotCount++
                                          : found.code - format::firstPageZeroCode;
  writeSlot(slot, record);
  pointCodesAtSlot(codes, slot);
}

}  // namespace

// Loads the front part of the font into memory, opens it in the processor and converts every index
// of the layout. Character data is not taken from here but requested by the processor through
// fetchCharacterData while convertCharacter runs.
void convertTypeface(platform::Stream& outline, const OutlineHeader& header) {
  const auto loadSize = static_cast<std::uint16_t>(header.longWord(outline::format::loadSize));
  // The loaded part is read whole before anything looks at it, so it is not cleared first.
  std::unique_ptr<std::uint8_t[]> loaded;
  std::vector<std::uint8_t> characterBuffer;
  try {
    loaded = std::make_unique_for_overwrite<std::uint8_t[]>(loadSize);
    characterBuffer.resize(header.word(outline::format::characterBufferSize));
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  screen::setMessageArgument(hostFontBuild.outlinePath);
  detail::seekTo(outline, 0);
  detail::readExactly(outline, loaded.get(), loadSize, detail::AtEnd::silent);

  const outline::FontBuffer font{loaded.get(), loadSize};
  // Declared after the buffers so that it is destroyed first, resetting the processor while they
  // still exist.
  ProcessorSession session(outline, characterBuffer);
  outline::RenderSpec renderSpec;
  renderSpec.buffer = &font;
  // 1000 output units per em in 16.16, which makes one unit of a character box 1/1000 em.
  renderSpec.xx = outputUnitsPerEm * fixedOne;
  renderSpec.yy = outputUnitsPerEm * fixedOne;
  if (!outline::openOutlineFont(renderSpec)) return;  // the file still gets its header and outline copy
  const std::uint16_t layoutSize = header.word(outline::format::layoutSize);
  for (std::uint32_t i = 0; i < layoutSize; ++i) convertCharacter(static_cast<std::uint16_t>(i));
}

// Answers from the character already held, else from the read-ahead window, else from the file.
// The data is placed after the first keep bytes of the character buffer, which are left untouched;
// the returned pointer is into that buffer, so a later fetch may overwrite it.
outline::FontBuffer fetchCharacterData(std::uint32_t offset, std::uint16_t length, std::uint16_t keep) {
  HostFontBuild& b = hostFontBuild;
  // More than the buffer holds cannot be read: the character is refused, not the buffer overrun.
  if (b.outlineStream == nullptr || std::uint32_t{keep} + length > b.characterBufferSize) return {};
  // keep has to match too, because it decides where in the buffer the bytes lie.
  if (b.characterHeld && offset == b.heldOffset && length == b.heldLength && keep == b.heldKeep)
    return {b.characterBuffer + keep, length};
  // The distance is checked before it is subtracted, so the unsigned arithmetic cannot wrap. With
  // a window of 16384 bytes from 20000, a request for 500 bytes at 36000 finds only 384 left and
  // refills from 36000.
  const bool inWindow = offset >= b.readAheadStart && offset - b.readAheadStart <= b.readAheadLength &&
                        length <= b.readAheadLength - (offset - b.readAheadStart);
  if (!inWindow) {
    const std::int32_t wanted = std::max<std::int32_t>(readAheadSize, length);
    try {
      if (b.readAhead.size() < static_cast<std::size_t>(wanted))
        b.readAhead.resize(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
      screen::outOfMemory();
    }
    screen::setMessageArgument(b.outlinePath);
    detail::seekTo(*b.outlineStream, static_cast<std::int32_t>(offset));
    // Emptied before the read, which may overwrite part of the window and then abandon the build.
    b.readAheadLength = 0;
    const std::int32_t read = detail::readUpTo(*b.outlineStream, b.readAhead.data(), wanted);
    // A short window is normal near the end of the file; only a character that is itself cut off
    // ends the build.
    if (read < length) {
      screen::showMessage("&&err_rderr");
      abandonBuild();
    }
    b.readAheadStart = offset;
    b.readAheadLength = static_cast<std::uint32_t>(read);
  }
  std::copy_n(b.readAhead.begin() + static_cast<std::ptrdiff_t>(offset - b.readAheadStart), length,
              b.characterBuffer + keep);
  b.characterHeld = true;
  b.heldOffset = offset;
  b.heldLength = length;
  b.heldKeep = keep;
  return {b.characterBuffer + keep, length};
}

// Deliberately silent: the converter acts on the false results of openOutlineFont and characterBox
// instead.
void reportProcessorError(int) {}

}  // namespace hostfont
