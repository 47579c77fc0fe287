// Opening a font, the character directory and the two values that need no geometry.
#include <utility>

#include "outline/arith.h"
#include "outline/format.h"
#include "outline/processor.h"

namespace outline {

OutlineProcessor detail::processor;

namespace {

using detail::processor;
ProcessorHooks hooks;

bool fits(const FontBuffer& buffer, std::uint32_t end) {
  return buffer.size >= 0 && end <= static_cast<std::uint32_t>(buffer.size);
}

bool fail(int code) {
  reportError(code);
  return false;
}

// Checks the header's marks and reads its counts, resolutions and the keyed offsets of the private
// header (kerning, character directory, constraint table, required load size), then checks that the
// directory has a size the character count allows and that the loaded part holds what the font needs
// in place; false with the code reported.
bool readHeader(OutlineProcessor& p) {
  using namespace format;
  const std::uint8_t* b = p.buffer.data;
  if (b == nullptr || !fits(p.buffer, zeroWord + 2)) return fail(errorHeader);
  if (be16(b + lineEndWord) != lineEndValue || be16(b + zeroWord) != 0) return fail(errorHeader);
  if (!fits(p.buffer, fixedHeaderEnd)) return fail(errorHeader);

  p.characterCount = be16(b + characterCount);
  p.outlineResolution = be16(b + outlineResolution);
  p.privateHeaderOffset = be16(b + privateHeaderOffset);
  p.metricResolution = p.outlineResolution;
  if (p.privateHeaderOffset > metricResolution) {
    if (!fits(p.buffer, metricResolution + 2)) return fail(errorHeader);
    p.metricResolution = be16(b + metricResolution);
  }
  const std::uint8_t* priv = b + p.privateHeaderOffset;
  if (!fits(p.buffer, p.privateHeaderOffset + privateHeaderSize)) return fail(errorHeader);

  p.trackKernCount = be16(b + trackKernCount);
  p.pairKernCount = be16(b + pairKernCount);
  p.trackKernOffset = keyed24(priv + trackKernOffset);
  p.pairKernOffset = keyed24(priv + pairKernOffset);

  p.directoryOffset = keyed24(priv + directoryOffset);
  p.constraintTableOffset = keyed24(priv + constraintTableOffset);
  const std::uint32_t directorySize = p.constraintTableOffset - p.directoryOffset;
  if (directorySize != 2u * p.characterCount + 3 && directorySize != 3u * p.characterCount + 4) {
    return fail(errorHeader);
  }
  p.requiredLoadSize = keyed24(priv + requiredLoadSize);
  if (p.buffer.size < static_cast<std::int64_t>(p.requiredLoadSize)) return fail(errorLoadTooSmall);
  // The directory and the constraint table are addressed in place, so they must lie in the
  // loaded part whatever the font claims it needs.
  if (p.constraintTableOffset < p.directoryOffset || !fits(p.buffer, p.constraintTableOffset + 1)) {
    return fail(errorHeader);
  }
  p.firstCharacterIndex = be16(b + firstCharacterIndex);
  p.characterBufferSize = be16(b + characterBufferSize);
  p.precisionAllowance = be16(priv + precisionAllowance);
  for (int i = 0; i < 4; ++i) p.fontBox[i] = static_cast<std::int16_t>(be16(b + fontBox + 2 * i));
  return true;
}

// Checks common to the per-character calls; none when the character cannot be had.
CharacterData characterFor(std::uint16_t index, std::uint16_t leastLength) {
  if (!processor.ready) {
    reportError(errorNotReady);
    return {};
  }
  CharacterData data = locateCharacter(index, true);
  if (!data || data.length < leastLength) {
    reportError(errorCharacter);
    return {};
  }
  return data;
}

// A character beyond the loaded part, through the user's hook. Kept out of line: the characters in
// memory, the usual case, need none of its work.
[[gnu::noinline]] CharacterData fetchCharacter(std::uint32_t start, std::uint16_t length, bool topLevel) {
  OutlineProcessor& p = processor;
  const std::uint16_t keep = p.loadedLength;
  if (!hooks.fetchCharacterData || static_cast<std::uint32_t>(keep) + length > p.characterBufferSize)
    return {};
  const FontBuffer fetched = hooks.fetchCharacterData(start, length, keep);
  if (fetched.data == nullptr || fetched.size < length) return {};
  if (topLevel) p.loadedLength = length;
  return {fetched.data, length};
}

}  // namespace

void reportError(int code) {
  if (hooks.reportProcessorError) hooks.reportProcessorError(code);
}

void setProcessorHooks(ProcessorHooks newHooks) {
  hooks = std::move(newHooks);
}

void resetProcessor() {
  processor = OutlineProcessor{};
}

bool openOutlineFont(const RenderSpec& renderSpec) {
  OutlineProcessor& p = processor;
  p.ready = false;
  p.renderSpec = renderSpec;
  p.buffer = renderSpec.buffer != nullptr ? *renderSpec.buffer : FontBuffer{};
  p.renderSpec.buffer = &p.buffer;
  if (!readHeader(p)) return false;

  p.fontId = format::be16(p.buffer.data + format::fontId);
  if (!p.fontIdCached || p.cachedFontId != p.fontId) {
    p.fontIdCached = true;
    p.cachedFontId = p.fontId;
    p.constraintsComputed = false;
  }
  p.hintingEnabled = (renderSpec.specFlags & specNoHinting) == 0;

  if (!setUpPrecision()) return fail(errorTransformation);
  buildTransformRecord();
  if ((renderSpec.specFlags & specOutputModeMask) != 0) return fail(errorOutputMode);
  if ((renderSpec.specFlags & specRefused) != 0) return fail(errorOutputStageRefused);
  if ((renderSpec.specFlags & specReservedMask) != 0) return fail(errorReservedFlags);
  p.ready = true;
  return true;
}

CharacterData locateCharacter(std::uint16_t index, bool topLevel) {
  OutlineProcessor& p = processor;
  std::uint32_t i = index;
  if (topLevel) {
    if (i < p.firstCharacterIndex) return {};
    i -= p.firstCharacterIndex;
    if (i >= p.characterCount) return {};
    p.loadedLength = 0;
  }
  const std::uint8_t* directory = p.buffer.data + p.directoryOffset;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  if (directory[0] != 0) {
    if (!fits(p.buffer, p.directoryOffset + 7 + 3 * i)) return {};
    start = format::keyed24(directory + 1 + 3 * i);
    end = format::keyed24(directory + 4 + 3 * i);
  } else {
    if (!fits(p.buffer, p.directoryOffset + 5 + 2 * i)) return {};
    start = format::keyed16(directory + 1 + 2 * i);
    end = format::keyed16(directory + 3 + 2 * i);
  }
  // Entries out of order would otherwise give a huge length from a small offset.
  if (end <= start || end - start > 0xFFFF) return {};
  const auto length = static_cast<std::uint16_t>(end - start);
  if (fits(p.buffer, end)) return {p.buffer.data + start, length};
  return fetchCharacter(start, length, topLevel);
}

std::uint16_t readCharacterId(std::uint16_t index) {
  const CharacterData data = characterFor(index, 2);
  return data ? format::keyed16(data.data) : 0;
}

std::int32_t characterSetWidth(std::uint16_t index) {
  const CharacterData data = characterFor(index, 4);
  if (!data) return 0;
  // A zero unit would divide by zero; such a font gives no widths.
  if (processor.metricResolution == 0) {
    reportError(errorCharacter);
    return 0;
  }
  const std::int32_t w = static_cast<std::int16_t>(format::keyed16(data.data + 2));
  const std::int32_t resolution = processor.metricResolution;
  return (w * 65536 + (resolution >> 1)) / resolution;
}

}  // namespace outline
